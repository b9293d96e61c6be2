#include "util/held_secrets.h"

#include "util/log.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <optional>
#include <sstream>

using namespace velquist;
using velquist::vlog::HeldSecret;
using velquist::vlog::without_held_secrets;

namespace held_secrets_test {

// A value the program holds is masked wherever it stands in a line, in each form a line writes it, and
// however often; what merely resembles it stays.
TEST(HeldSecrets, AHeldValueIsMaskedWhereverItStands) {
  const HeldSecret key("ZQXkey42");
  const HeldSecret wifi("pa\"ss\\w\xC3\xB6rd\n1");  // a quote, a backslash, a non-ASCII letter, a line feed
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"unknown device ZQXkey42", "unknown device ****"},
      {"ZQXkey42", "****"},
      {R"({"status":"error","message":"unknown device ZQXkey42."})", R"({"status":"error","message":"unknown device ****."})"},
      {R"(viceId":"ZQXkey42"}})", R"(viceId":"****"}})"},
      {"ZQXkey42ZQXkey42 and xZQXkey42x", "**** and x****x"},
      {"ZQXkeyZQXkey42", "ZQXkey****"},  // the search goes on inside a near miss
      // The password as it is, as JSON writes it (with and without \u escapes) and with its line feed escaped.
      {"pw pa\"ss\\w\xC3\xB6rd\n1 end", "pw **** end"},
      {R"({"p":"pa\"ss\\w\u00f6rd\n1"})", R"({"p":"****"})"},
      {"{\"p\":\"pa\\\"ss\\\\w\xC3\xB6rd\\n1\"}", R"({"p":"****"})"},
      {R"(pa"ss\w)" "\xC3\xB6rd\\n1", "****"},
      // Not the value.
      {"ZQXkey4", "ZQXkey4"},
      {"zqxkey42", "zqxkey42"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(without_held_secrets(c.in), c.out) << c.in;
}

// Held as long as a holder has it: a copy holds it again, a moved-from holder lets go of nothing, another
// value or a release lets go; a value shorter than four characters is never masked by value.
TEST(HeldSecrets, AValueIsMaskedWhileAHolderHasIt) {
  const std::string line = "a ZQXheld1 b 12 c";
  std::optional<HeldSecret> first(std::in_place, "ZQXheld1");
  HeldSecret copy = *first;
  HeldSecret moved = std::move(*first);
  first.reset();
  EXPECT_EQ(without_held_secrets(line), "a **** b 12 c");
  copy.release();
  EXPECT_EQ(without_held_secrets(line), "a **** b 12 c") << "the moved-to holder still has it";
  moved.hold("ZQXother");
  EXPECT_EQ(without_held_secrets(line), line);
  EXPECT_EQ(without_held_secrets("x ZQXother"), "x ****");
  moved = HeldSecret();
  EXPECT_EQ(without_held_secrets("x ZQXother"), "x ZQXother");

  // Short values would mask ordinary text ("12" in every number), so they are not held.
  const HeldSecret pin("12");
  const HeldSecret word("abc");
  EXPECT_FALSE(pin.holds());
  EXPECT_FALSE(word.holds());
  EXPECT_EQ(without_held_secrets(line), line);
  EXPECT_TRUE(HeldSecret("1234").holds());
}

// Every sink of the program's logger sees the line masked: the ring buffer the status screen copies, a
// capture, and a sink joined later (a log file).
TEST(HeldSecrets, EverySinkOfTheLoggerGetsTheLineMasked) {
  test::LogCapture log(spdlog::level::info);
  std::ostringstream file;
  auto later = std::make_shared<spdlog::sinks::ostream_sink_mt>(file);
  later->set_pattern("%v");
  spdlog::default_logger()->sinks().push_back(later);
  {
    const HeldSecret token("ZQXtok-9f8e7d");
    vlog::warning("HeldSecretsTest: refused ZQXtok-9f8e7d for {}", "ZQXtok-9f8e7d");
  }
  vlog::warning("HeldSecretsTest: after ZQXtok-9f8e7d");
  spdlog::default_logger()->sinks().pop_back();

  EXPECT_TRUE(log.contains("HeldSecretsTest: refused **** for ****"));
  EXPECT_EQ(file.str(), "HeldSecretsTest: refused **** for ****\nHeldSecretsTest: after ZQXtok-9f8e7d\n");
  const auto ring = vlog::recent_lines(2);
  ASSERT_EQ(ring.size(), 2u);
  EXPECT_NE(ring[0].find("HeldSecretsTest: refused **** for ****"), std::string::npos) << ring[0];
  EXPECT_NE(ring[1].find("HeldSecretsTest: after ZQXtok-9f8e7d"), std::string::npos) << ring[1];
}

}  // namespace held_secrets_test
