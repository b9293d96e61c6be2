#include "util/log.h"

#include <gtest/gtest.h>

using velquist::vlog::mask_credentials;

TEST(MaskCredentials, MasksEveryCredentialKey) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {R"({"setBtCfg":{"name":"car","pass":"1234"}})", R"({"setBtCfg":{"name":"car","pass":"****"}})"},
      {R"({"cellCfg":{"apnPass":"s\"ecret","apnUser":"u"}})", R"({"cellCfg":{"apnPass":"****","apnUser":"u"}})"},
      {R"({"wifiCfg":{"client":{"password":"p"},"ap":{"password": "q"}}})",
       R"({"wifiCfg":{"client":{"password":"****"},"ap":{"password": "****"}}})"},
      {R"({"telemetryCfg":{"deviceId":"KEY123"}})", R"({"telemetryCfg":{"deviceId":"****"}})"},
      {R"({"passive":"x","s":{"t":1}})", R"({"passive":"x","s":{"t":1}})"},
      {"not json \"pass\":\"x", "not json \"pass\":\"x"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_credentials(c.in), c.out) << c.in;
}
