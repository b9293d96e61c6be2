#include "util/json.h"
#include "util/whole_number.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <filesystem>

using velquist::Json;
namespace vj = velquist::json;

TEST(JsonWire, CompactInBuildOrderWithLowerCaseEscapes) {
  Json cmd;
  cmd["setAnalogCfg"]["3"]["nm"] = "Öl\xF0\x9F\x98\x80";
  cmd["setAnalogCfg"]["3"]["min"] = 2;
  cmd["setAnalogCfg"]["3"]["max"] = 2.0;
  cmd["setAnalogCfg"]["3"]["a"] = nullptr;
  EXPECT_EQ(vj::to_wire(cmd), R"({"setAnalogCfg":{"3":{"nm":"\u00d6l\ud83d\ude00","min":2,"max":2.0,"a":null}}})");
}

TEST(JsonFile, SortedTwoSpaceIndent) {
  Json v = vj::parse_lenient(R"({"b":1,"a":{"z":[1,2.5],"y":"é"}})");
  EXPECT_EQ(vj::to_file(v), "{\n  \"a\": {\n    \"y\": \"\\u00e9\",\n    \"z\": [\n      1,\n      2.5\n    ]\n  },\n  \"b\": 1\n}");
}

TEST(JsonLenient, AcceptsRawControlCharactersInsideStrings) {
  auto v = vj::parse_lenient("{\"script\":\"line1\nline2\ttab\"}");
  EXPECT_EQ(v["script"], "line1\nline2\ttab");
  // An escaped quote followed by a raw newline stays inside the string.
  auto w = vj::parse_lenient("{\"a\":\"q\\\"\n\"}");
  EXPECT_EQ(w["a"], "q\"\n");
  EXPECT_FALSE(vj::try_parse_lenient("{\"a\":").has_value());
  EXPECT_FALSE(vj::try_parse_lenient("\xff\xfe").has_value());
}

// The escape of half a character (a lone surrogate) reads as U+FFFD, in values and names; a pair of escapes
// still reads as its one character, and an escaped backslash before "u" is no escape. What the program writes
// of such a text is the wire form of U+FFFD.
TEST(JsonLenient, TheEscapeOfALoneSurrogateReadsAsTheReplacementCharacter) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::string grin = "\xF0\x9F\x98\x80";
  const std::pair<std::string, std::string> cases[] = {
      {R"("\ud800l Press")", fffd + "l Press"},          // a lone high half
      {R"("a\uDC00")", "a" + fffd},                      // a lone low half
      {R"("a\uD83D")", "a" + fffd},                      // a high half at the end
      {R"("\ud83dx")", fffd + "x"},                      // a high half before a character
      {R"("\ud800\ud83d\ude00")", fffd + grin},         // a high half before a whole pair
      {R"("\ude00\ud83d")", fffd + fffd},                // halves in the wrong order
      {R"("\ud800\u0041")", fffd + "A"},                 // a high half before an escape that is no half
      {R"("\ud83d\ude00")", grin},                       // a pair
      {R"("\\ud800")", "\\ud800"},                      // an escaped backslash before u
      {"\"\t\\ud800\"", "\t" + fffd},                    // beside a raw control character
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    const auto v = vj::try_parse_lenient("{\"nm\":" + text + "}");
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["nm"], value);
  }
  EXPECT_TRUE(vj::parse_lenient(R"({"\ud800x":1})").contains(fffd + "x"));
  EXPECT_EQ(vj::to_wire(vj::parse_lenient(R"({"nm":"\ud800l"})")), R"({"nm":"\ufffdl"})");
  // An escape cut short is still no JSON.
  EXPECT_FALSE(vj::try_parse_lenient(R"({"nm":"\ud8"})"));
  EXPECT_FALSE(vj::try_parse_lenient(R"({"nm":"\ud800\u00"})"));
}

namespace json_test {

std::string nested(std::size_t depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

}  // namespace json_test

// Arrays and objects nested deeper than MAX_DEPTH are refused as text that is not JSON, however they are
// mixed, before a value is built (one nested 100,000 deep before a further member ran the stack out).
TEST(JsonLenient, RefusesNestingDeeperThanTheBound) {
  using json_test::nested;
  struct Case {
    std::string text;
    bool parses;
  };
  const std::vector<Case> cases = {
      {nested(vj::MAX_DEPTH), true},
      {nested(vj::MAX_DEPTH + 1), false},
      {R"({"x":)" + nested(vj::MAX_DEPTH - 1) + R"(,"y":1})", true},
      {R"({"x":)" + nested(vj::MAX_DEPTH) + R"(,"y":1})", false},
      {R"({"x":)" + nested(100000) + R"(,"y":1})", false},
      {std::string(100000, '{'), false},
      {"{\"a\":\"" + std::string(100000, '[') + "\n\"}", true},  // brackets inside a string (with a raw line feed)
      {nested(vj::MAX_DEPTH, "\"\\\"[[[\""), true},  // an escaped quote does not end the string
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(vj::try_parse_lenient(c.text).has_value(), c.parses);
    if (!c.parses) {
      EXPECT_THROW(vj::parse_lenient(c.text), Json::parse_error);
    }
  }
}

// Why a text is no JSON names the kind of fault and the byte where the parser stopped, counted in the text as
// given (a raw control character, which the lenient reading writes as an escape, is one byte), never the text
// it read there: a reply cut or glued to the next line by a logger reset ends in a password the parser quotes.
TEST(JsonLenient, AFailureNamesItsKindAndByteButNoTextItRead) {
  struct Case {
    std::string text;
    std::size_t byte;  // 0: none
    std::string kind;
  };
  const std::vector<Case> cases = {
      {R"({"wifiCfg":{"client":{"password":"TOPSECRET3" x)", 47,
       "syntax error while parsing object - invalid literal; expected '}'"},
      {R"({"pass":"TOPSECRET3)", 20, "syntax error while parsing value - invalid string: missing closing quote"},
      {R"({"k":"\uTOPSECRET3"})", 9,
       R"(syntax error while parsing value - invalid string: '\u' must be followed by 4 hex digits)"},
      {"TOPSECRET3", 1, "syntax error while parsing value - invalid literal"},
      {"{\"a\":\"\x01\",\"pass\":\"TOPSECRET3\" x", 30,
       "syntax error while parsing object - invalid literal; expected '}'"},
      {"{\"a\":\"\x01\x02\\ud800\",\"pass\":\"TOPSECRET3\" x", 37,
       "syntax error while parsing object - invalid literal; expected '}'"},
      {R"({"pin":7e4242424242})", 0, "a number too large"},
      {R"({"a" 1})", 6, "syntax error while parsing object separator - unexpected number literal; expected ':'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      vj::parse_lenient(c.text);
      ADD_FAILURE() << "parsed";
    } catch (const Json::parse_error& e) {
      const std::string told = vj::parse_failure(e);
      for (const std::string& text : {std::string(e.what()), told}) {
        EXPECT_EQ(text.find("TOPSECRET3"), std::string::npos) << text;
        EXPECT_EQ(text.find("4242424242"), std::string::npos) << text;
      }
      EXPECT_EQ(e.byte, c.byte);
      EXPECT_EQ(told, c.byte ? "at byte " + std::to_string(c.byte) + ": " + c.kind : c.kind);
    }
  }
  // The parser's own error, of text read without the lenient reading, is told the same way.
  try {
    (void)Json::parse(R"({"password":"TOPSECRET3" x)");
    ADD_FAILURE() << "parsed";
  } catch (const Json::exception& e) {
    EXPECT_EQ(vj::parse_failure(e), "at byte 26: syntax error while parsing object - invalid literal; expected '}'");
  }
}

// The count of values a text would build, member names among them, as parsing it would count them; a
// long text is not read past the bound.
TEST(JsonLenient, CountsTheValuesATextWouldBuild) {
  struct Case {
    std::string text;
    std::size_t count;
  };
  const std::vector<Case> cases = {
      {"[]", 1},
      {"[0,-1.5e+3,true,null]", 5},
      {R"({"a":{"b":[1,"x"]},"c":"d"})", 9},
      {R"(["q\"[{,1", "\\", 2])", 4},  // brackets, commas and an escaped quote inside strings
      {" [ 1 , 2 ]\n", 3},
      {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vj::count_values(c.text, 100), c.count) << c.text;
    if (auto parsed = vj::try_parse_lenient(c.text); parsed && !c.text.empty()) {
      std::size_t built = 0;
      std::function<void(const Json&)> walk = [&](const Json& v) {
        ++built;
        if (v.is_object()) built += v.size();
        if (v.is_structured()) {
          for (const auto& child : v) walk(child);
        }
      };
      walk(*parsed);
      EXPECT_EQ(built, c.count) << c.text;
    }
    // Counted as it arrives, cut anywhere (inside a string, between an escape and what it escapes, inside
    // a number), the count is that of the whole.
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
      vj::ValueCounter counter(100);
      counter.feed(std::string_view(c.text).substr(0, cut));
      EXPECT_EQ(counter.feed(std::string_view(c.text).substr(cut)), c.count) << c.text << " cut at " << cut;
    }
  }
  // Stops one past the bound: 64 MiB of "[0,0,…]" is refused after a few bytes.
  std::string zeros = "[0";
  for (int i = 0; i < 1000; ++i) zeros += ",0";
  EXPECT_EQ(vj::count_values(zeros + "]", 10), 11u);
}

TEST(JsonNumbers, NumbersNoLongLongHoldsAreNoWholeNumbers) {
  const auto v = vj::parse_lenient(R"([1e308, -1e308, 9.3e18, -9223372036854775808.0, 18446744073709551615, 4.0, -4.5])");
  EXPECT_FALSE(vj::as_whole(v[0]).has_value());
  EXPECT_FALSE(vj::as_whole(v[1]).has_value());
  EXPECT_FALSE(vj::as_whole(v[2]).has_value());
  EXPECT_EQ(vj::as_whole(v[3]), std::numeric_limits<long long>::min());
  EXPECT_FALSE(vj::as_whole(v[4]).has_value());
  EXPECT_EQ(vj::as_whole(v[5]), 4);
  EXPECT_FALSE(vj::as_whole(v[6]).has_value());
  long long out = 7;
  EXPECT_FALSE(vj::read_field(Json{{"n", 1e308}}, "n", out));
  EXPECT_EQ(out, 7);
  EXPECT_TRUE(vj::read_field(Json{{"n", -4.5}}, "n", out));
  EXPECT_EQ(out, -4);
}

// Cut toward zero, and nothing where the target type cannot hold the result, signed or not.
TEST(JsonNumbers, WholeTowardZeroFitsItsTargetType) {
  EXPECT_EQ(vj::whole_toward_zero(-2.7), -2);
  EXPECT_EQ(vj::whole_toward_zero<int>(2.7), 2);
  EXPECT_FALSE(vj::whole_toward_zero<int>(3e9).has_value());
  EXPECT_FALSE(vj::whole_toward_zero(std::numeric_limits<double>::quiet_NaN()).has_value());
  EXPECT_FALSE(vj::whole_toward_zero<std::uint64_t>(-1.0).has_value());
  EXPECT_FALSE(vj::whole_toward_zero<std::uint8_t>(256.0).has_value());
  EXPECT_EQ(vj::whole_toward_zero<std::uint8_t>(255.9), 255);
  EXPECT_FALSE(vj::as_whole_toward_zero<std::size_t>(Json(-1)).has_value());
  EXPECT_EQ(vj::as_whole_toward_zero<std::size_t>(Json(-0.5)), 0u);
}

TEST(JsonNumbers, WholeAndRealKeptApart) {
  auto v = vj::parse_lenient(R"({"i":2,"r":2.0,"f":2.5,"s":"2"})");
  EXPECT_TRUE(vj::is_whole(v["i"]));
  EXPECT_TRUE(vj::is_real(v["r"]));
  EXPECT_EQ(vj::as_whole(v["r"]), 2);
  EXPECT_FALSE(vj::as_whole(v["f"]).has_value());
  EXPECT_FALSE(vj::as_double(v["s"]).has_value());
  EXPECT_EQ(vj::to_wire(v), R"({"i":2,"r":2.0,"f":2.5,"s":"2"})");
}

TEST(JsonFields, AbsentKeyLeavesField) {
  auto v = vj::parse_lenient(R"({"nm":"RPM","sr":50,"en":true,"x":"no"})");
  std::string nm = "old";
  int sr = 0, missing = 7, x = 3;
  bool en = false;
  EXPECT_TRUE(vj::read_field(v, "nm", nm));
  EXPECT_TRUE(vj::read_field(v, "sr", sr));
  EXPECT_TRUE(vj::read_field(v, "en", en));
  EXPECT_FALSE(vj::read_field(v, "zz", missing));
  EXPECT_FALSE(vj::read_field(v, "x", x));
  EXPECT_EQ(nm, "RPM");
  EXPECT_EQ(sr, 50);
  EXPECT_TRUE(en);
  EXPECT_EQ(missing, 7);
  EXPECT_EQ(x, 3);
}

TEST(JsonFile, AtomicWriteReplacesWhole) {
  auto dir = std::filesystem::temp_directory_path() / ("vq_json_" + std::to_string(::getpid()));
  auto path = dir / "sub" / "f.json";
  vj::write_file_atomic(path, "first");
  vj::write_file_atomic(path, "second");
  EXPECT_EQ(vj::read_file(path), "second");
  size_t count = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(path.parent_path())) ++count;
  EXPECT_EQ(count, 1u) << "no temporary file left behind";
  std::filesystem::remove_all(dir);
}

TEST(JsonFile, ConcurrentAtomicWritesEachLandWhole) {
  auto dir = std::filesystem::temp_directory_path() / ("vq_json_many_" + std::to_string(::getpid()));
  auto path = dir / "f.json";
  // Texts of different lengths: a shared temporary file would mix them or lose one writer's rename.
  std::vector<std::string> texts;
  for (int t = 0; t < 8; ++t) texts.push_back(std::string(1000 + 700 * t, static_cast<char>('a' + t)));
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        try {
          vj::write_file_atomic(path, texts[static_cast<std::size_t>(t)]);
        } catch (const std::exception&) {
          ++failures;
        }
      }
    });
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(failures, 0);
  EXPECT_NE(std::find(texts.begin(), texts.end(), vj::read_file(path)), texts.end());
  size_t count = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++count;
  EXPECT_EQ(count, 1u) << "no temporary file left behind";
  std::filesystem::remove_all(dir);
}

TEST(JsonFile, AFailedAtomicWriteKeepsTheOldContentAndLeavesNoTemporaryFile) {
  auto dir = std::filesystem::temp_directory_path() / ("vq_json_fail_" + std::to_string(::getpid()));
  auto path = dir / "f.json";
  vj::write_file_atomic(path, "old");
  // A folder where the file should be cannot be replaced by a file.
  auto blocked = dir / "taken";
  std::filesystem::create_directories(blocked / "inside");
  EXPECT_THROW(vj::write_file_atomic(blocked, "new"), std::runtime_error);
  EXPECT_EQ(vj::read_file(path), "old");
  size_t count = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++count;
  EXPECT_EQ(count, 2u) << "only the file and the folder";
  std::filesystem::remove_all(dir);
}
