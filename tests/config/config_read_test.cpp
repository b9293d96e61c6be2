// The one reader every section reads with: the rule they share, and the readings that stay apart by name
// (whole numbers cut or exact, truth strict or of any value, numbers kept in their kind, two wordings).
#include "config/config_error.h"
#include "config/config_read.h"
#include "util/json.h"

#include "support/json_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace velquist {
namespace config_read_test {

using test::J;

// Reads key "k" into a field that starts as 7 (or "keep", or false) and gives the field's text afterwards.
using Read = std::function<std::string(const SectionReader&, const Json&)>;

// The field starts as 7, a value few documents below hold, so "7" afterwards means the reader left
// it alone: an absent key, a null, or a document that is no object. Any other text is what was
// read. Each reader below shows its field as text, so one table can hold every kind.
const Read whole = [](const SectionReader& r, const Json& o) {
  int v = 7;
  r.whole(o, "k", v);
  return std::to_string(v);
};
const Read whole_exact = [](const SectionReader& r, const Json& o) {
  int v = 7;
  r.whole_exact(o, "k", v);
  return std::to_string(v);
};
const Read text = [](const SectionReader& r, const Json& o) { std::string v = "keep"; r.text(o, "k", v); return v; };
// Dumping through Json keeps the kind visible: a double prints with its fraction, so true read as
// a real shows as "1.0", where a whole number would show "1".
const Read real = [](const SectionReader& r, const Json& o) { double v = 7; r.real(o, "k", v); return Json(v).dump(); };
const Read truth = [](const SectionReader& r, const Json& o) {
  bool v = false;
  r.truth(o, "k", v);
  return Json(v).dump();
};
const Read truthy = [](const SectionReader& r, const Json& o) {
  bool v = false;
  r.truthy(o, "k", v);
  return Json(v).dump();
};
// The field is itself a Json, so the dump shows whether the number kept its kind: 2 stays "2" and
// 2.0 stays "2.0". It also shows that null is stored here, while the other readers tested with
// null keep their starting value.
const Read scalar = [](const SectionReader& r, const Json& o) { Json v = 7; r.scalar(o, "k", v); return v.dump(); };

TEST(SectionReader, ReadsEachKindAsItsSectionsAlwaysHave) {
  constexpr auto F = SectionReader::found;
  constexpr auto G = SectionReader::got;
  struct Case {
    const char* label;
    // The wording changes the reasons as well as the verb. For 5.5 given as text, found says
    // "found a number", while got tells the kinds apart and says "got a real number".
    SectionReader::Wording wording;
    const Read& read;
    const char* doc;
    // In each row one of held and reason is null, and a null reason marks a row that must read.
    // The loop relies on this: it compares held only when reason is null, so a row with neither
    // would compare against a null pointer.
    const char* held;    // the field afterwards, when it reads
    const char* reason;  // or the reason it raises
  };
  // The rows pair up the two whole-number rules. whole cuts -2.7 to -2 (rounding down would give
  // -3) and takes " 12 " from text; whole_exact takes 2.0 as 2 but refuses 2.5 and all text.
  // 3000000000 is above the largest 32-bit int, 2147483647, and both refuse it instead of
  // wrapping.
  const Case cases[] = {
      {"absent key", G, whole, R"({})", "7", nullptr},
      {"null", F, whole_exact, R"({"k": null})", "7", nullptr},
      {"null text", G, text, R"({"k": null})", "keep", nullptr},
      {"null truth", F, truth, R"({"k": null})", "false", nullptr},
      {"not an object", G, whole, R"([1])", "7", nullptr},

      {"real cut toward zero", G, whole, R"({"k": -2.7})", "-2", nullptr},
      {"text holding a whole number", G, whole, R"({"k": " 12 "})", "12", nullptr},
      {"truth as 1", G, whole, R"({"k": true})", "1", nullptr},
      {"text of no number", G, whole, R"({"k": "12a"})", nullptr, "text is not a whole number"},
      {"text with a plus", G, whole, R"({"k": "+12"})", "12", nullptr},
      {"text with two signs", G, whole, R"({"k": "+-12"})", nullptr, "text is not a whole number"},
      {"list for a whole number", G, whole, R"({"k": [1]})", nullptr, "expected a whole number, got a list"},
      {"beyond int", G, whole, R"({"k": 3000000000})", nullptr, "number out of range"},

      {"real without fraction", F, whole_exact, R"({"k": 2.0})", "2", nullptr},
      {"real with fraction named", F, whole_exact, R"({"k": 2.5})", nullptr, "expected a whole number, found 2.5"},
      {"text never", F, whole_exact, R"({"k": "12"})", nullptr, "expected a whole number, found text"},
      {"truth as 0", F, whole_exact, R"({"k": false})", "0", nullptr},
      {"beyond int, named", F, whole_exact, R"({"k": 3000000000})", nullptr, "number 3000000000 is out of range"},

      {"number not 0", F, truth, R"({"k": 2})", "true", nullptr},
      {"text for a truth", F, truth, R"({"k": "yes"})", nullptr, "expected 1, 0, true or false, found text"},
      {"any non-empty text", G, truthy, R"({"k": "yes"})", "true", nullptr},
      {"an empty list", G, truthy, R"({"k": []})", "false", nullptr},

      {"whole number kept whole", F, scalar, R"({"k": 2})", "2", nullptr},
      {"real kept real", F, scalar, R"({"k": 2.0})", "2.0", nullptr},
      {"null taken", F, scalar, R"({"k": null})", "null", nullptr},
      {"object for a number", F, scalar, R"({"k": {}})", nullptr, "expected a number, found an object"},
      {"truth as a real", G, real, R"({"k": true})", "1.0", nullptr},
      {"text for a real", G, real, R"({"k": "1"})", nullptr, "expected a number, got text"},

      {"any number, found", F, text, R"({"k": 5.5})", nullptr, "expected text, found a number"},
      {"whole number, got", G, text, R"({"k": 5})", nullptr, "expected text, got a whole number"},
      {"real number, got", G, text, R"({"k": 5.5})", nullptr, "expected text, got a real number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const SectionReader reader("sec", c.wording);
    try {
      const std::string held = c.read(reader, J(c.doc));
      // Getting here means nothing was raised, so a row with a reason has failed; the value read
      // is printed to show what was accepted.
      if (c.reason) {
        ADD_FAILURE() << "read " << held;
      } else {
        EXPECT_EQ(held, c.held);
      }
    } catch (const ConfigLoadError& e) {
      if (c.reason) {
        EXPECT_EQ(e.reason(), c.reason);
      } else {
        ADD_FAILURE() << e.what();
      }
      // Checked for an unexpected error too, since each error must name its section and key,
      // whatever the reason.
      EXPECT_EQ(e.section(), "sec");
      EXPECT_EQ(e.key(), "k");
    }
  }
}

TEST(SectionReader, NamesNestedKeysAndBoundsLists) {
  // Each nested call adds one step to the path, and the key read comes last, joined by dots:
  // outer, inner and k give "outer.inner.k". The section name stays "sec".
  const SectionReader reader = SectionReader("sec", SectionReader::got).nested("outer").nested("inner");
  try {
    std::string v;
    reader.text(J(R"({"k": 1})"), "k", v);
    ADD_FAILURE() << "read";
  } catch (const ConfigLoadError& e) {
    EXPECT_EQ(e.section(), "sec");
    EXPECT_EQ(e.key(), "outer.inner.k");
  }
  try {
    // No key is passed here, so the error names the reader's own path, "outer.inner", with no
    // trailing dot.
    reader.expect_object(J("[]"));
    ADD_FAILURE() << "read";
  } catch (const ConfigLoadError& e) {
    EXPECT_STREQ(e.what(), "Cannot load configuration section sec, key outer.inner: expected an object, got a list");
  }

  const SectionReader top("sec", SectionReader::found);
  // The limit is inclusive: a list of exactly MAX_LIST_ENTRIES passes and one entry more is
  // refused. The numbers in the expected reason, 4097 and 4096, also pin the constant's value, so
  // changing it means changing that text.
  EXPECT_NO_THROW(top.expect_list(Json(std::vector<Json>(cfgread::MAX_LIST_ENTRIES, 0)), "l"));
  try {
    top.expect_list(Json(std::vector<Json>(cfgread::MAX_LIST_ENTRIES + 1, 0)), "l");
    ADD_FAILURE() << "read";
  } catch (const ConfigLoadError& e) {
    EXPECT_EQ(e.key(), "l");
    EXPECT_EQ(e.reason(), "a list of 4097 entries, more than any logger holds (4096)");
  }
}

// The editors' conversion reads a whole number in text as the section reader does.
TEST(SectionReader, TheEditorsReadWholeNumbersInTextAsTheReaderDoes) {
  EXPECT_EQ(cfgread::to_integer(Json(" +12 ")), 12);
  EXPECT_EQ(cfgread::to_integer(Json("-12")), -12);
  // A lone sign and an empty text hold no digits and must not read as 0. The twenty nines exceed
  // even an unsigned 64-bit number, and must raise the same invalid_argument as malformed text,
  // not std::out_of_range, which is a separate type.
  for (const char* bad : {"+-12", "+", "", "12a", "99999999999999999999"}) {
    EXPECT_THROW(cfgread::to_integer(Json(bad)), std::invalid_argument) << bad;
  }
}

}  // namespace config_read_test

}  // namespace velquist
