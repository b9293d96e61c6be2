#include "util/held_secrets.h"

#include "util/log.h"
#include "util/shown_text.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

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
    vlog::warning("HeldSecretsTest: refused {} for {}", std::string("ZQXtok-9f8e7d"), "ZQXtok-9f8e7d");
  }
  vlog::warning("HeldSecretsTest: after {}", "ZQXtok-9f8e7d");
  spdlog::default_logger()->sinks().pop_back();

  EXPECT_TRUE(log.contains("HeldSecretsTest: refused **** for ****"));
  EXPECT_EQ(file.str(), "HeldSecretsTest: refused **** for ****\nHeldSecretsTest: after ZQXtok-9f8e7d\n");
  const auto ring = vlog::recent_lines(2);
  ASSERT_EQ(ring.size(), 2u);
  EXPECT_NE(ring[0].find("HeldSecretsTest: refused **** for ****"), std::string::npos) << ring[0];
  EXPECT_NE(ring[1].find("HeldSecretsTest: after ZQXtok-9f8e7d"), std::string::npos) << ring[1];
}

// A password that is also a word of the program ("read", "test", "1234") leaves the line's own words as
// written, numbers put into it too: a mask there would tell whoever knows the line what the password is. The
// texts put into the line are masked, in the ring the status screen copies as in every sink.
TEST(HeldSecrets, ALinesOwnWordsStayAsWrittenWhateverIsHeld) {
  for (const char* word : {"read", "test", "1234"}) {
    SCOPED_TRACE(word);
    const HeldSecret held(word);
    vlog::warning("HeldSecretsTest: configuration read, test {} of {}", 1234, "the logger's");
    vlog::warning("HeldSecretsTest: the logger echoed {}", std::string("<") + word + ">");
    const auto ring = vlog::recent_lines(2);
    ASSERT_EQ(ring.size(), 2u);
    EXPECT_NE(ring[0].find("HeldSecretsTest: configuration read, test 1234 of the logger's"), std::string::npos) << ring[0];
    EXPECT_NE(ring[1].find("HeldSecretsTest: the logger echoed <****>"), std::string::npos) << ring[1];
  }
}

// A held value in text from outside is masked before the text is cut to what a log line or a screen shows:
// whole before the cut, across it, past it, and a value of 1,024 characters that is also the logger's name.
TEST(HeldSecrets, AHeldValueIsMaskedInOutsideTextBeforeTheCut) {
  std::string wifi;  // no run of it repeats, so any piece of it shown would be found
  for (unsigned x = 7; wifi.size() < 1024;) {
    x = x * 1103515245u + 12345u;
    wifi += static_cast<char>('a' + (x >> 16) % 26);
  }
  const HeldSecret held(wifi);
  ASSERT_TRUE(held.holds());
  const std::size_t cut = vlog::MAX_OUTSIDE_TEXT;
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case logged[] = {
      {"before the cut", "name " + wifi + " end", "name **** end"},
      {"across the cut", std::string(cut - 100, '.') + wifi, std::string(cut - 100, '.') + "****"},
      {"past the cut", std::string(cut + 10, '.') + wifi,
       std::string(cut, '.') + "\u2026 (" + std::to_string(cut + 14) + " characters in all)"},
  };
  for (const Case& c : logged) EXPECT_EQ(vlog::outside_text(c.in), c.out) << c.name;
  const Case shown[] = {
      {"a name", wifi, "****"},
      {"in a name", "Pit " + wifi + " 2", "Pit **** 2"},
      {"past the cut", std::string(38, 'N') + " " + wifi, std::string(38, 'N') + "\u2026"},
  };
  for (const Case& c : shown) EXPECT_EQ(shown_outside_text(c.in, 40), c.out) << c.name;
}

}  // namespace held_secrets_test
