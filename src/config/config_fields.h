#pragma once
// A record's JSON keys written once: a table of fields ({key, member, kind}) in the order the logger writes
// them drives the record's reading, its writing and its comparison. A kind says how a value is read (through
// the section's SectionReader, so every record reads by its one rule) and how it is written back.
//
//   constexpr std::array kGpioFields{cfgfield::field<&GpioChannel::mode, cfgfield::WholeExact>("mode")};
//   cfgfield::read(reader, obj, next, kGpioFields);  // each key, in the table's order
//   cfgfield::write(out, *this, kGpioFields);        // every key, in the table's order
//   cfgfield::equal(*this, other, kGpioFields);      // every member
#include "config/config_read.h"
#include "util/json.h"

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <string>

namespace velquist::cfgfield {

// One key of a record: how it is read from an object, written into one, and compared.
template <typename Record>
struct Field {
  const char* key;
  void (*read)(const SectionReader& reader, const Json& obj, const char* key, Record& into);
  void (*write)(Json& obj, const char* key, const Record& from);
  bool (*equal)(const Record& a, const Record& b);
};

template <typename Member>
struct MemberOf;
template <typename Record, typename Value>
struct MemberOf<Value Record::*> {
  using record = Record;
};

// The field of a member, read and written as its kind says, compared with ==.
template <auto Member, typename Kind>
constexpr Field<typename MemberOf<decltype(Member)>::record> field(const char* key) {
  using Record = typename MemberOf<decltype(Member)>::record;
  return {key,
          [](const SectionReader& reader, const Json& obj, const char* k, Record& into) {
            Kind::read(reader, obj, k, into.*Member);
          },
          [](Json& obj, const char* k, const Record& from) { Kind::write(obj, k, from.*Member); },
          [](const Record& a, const Record& b) { return a.*Member == b.*Member; }};
}

// Reads every field in the table's order. A read stops at the first key that does not read (raising).
template <typename Record, typename Fields>
void read(const SectionReader& reader, const Json& obj, Record& into, const Fields& fields) {
  for (const auto& f : fields) f.read(reader, obj, f.key, into);
}

// The same in another order (positions in the table), for a record whose keys have always been read in an
// order other than the logger writes them: which of two bad keys an error names follows it.
template <typename Record, typename Fields>
void read(const SectionReader& reader, const Json& obj, Record& into, const Fields& fields,
          std::initializer_list<std::size_t> order) {
  for (std::size_t i : order) fields[i].read(reader, obj, fields[i].key, into);
}

template <typename Record, typename Fields>
void write(Json& obj, const Record& from, const Fields& fields) {
  for (const auto& f : fields) f.write(obj, f.key, from);
}

template <typename Record, typename Fields>
bool equal(const Record& a, const Record& b, const Fields& fields) {
  for (const auto& f : fields) {
    if (!f.equal(a, b)) return false;
  }
  return true;
}

// ---- kinds ----

// A whole number as the logger sends it (SectionReader::whole_exact); absent or null leaves the member.
struct WholeExact {
  template <typename T>
  static void read(const SectionReader& r, const Json& obj, const char* key, T& v) {
    r.whole_exact(obj, key, v);
  }
  template <typename T>
  static void write(Json& obj, const char* key, const T& v) {
    obj[key] = v;
  }
};

// The same, but absent or null gives 0.
struct WholeOrZero {
  template <typename T>
  static void read(const SectionReader& r, const Json& obj, const char* key, T& v) {
    v = 0;
    r.whole_exact(obj, key, v);
  }
  template <typename T>
  static void write(Json& obj, const char* key, const T& v) {
    obj[key] = v;
  }
};

// A single value kept as it came (SectionReader::scalar): a null is taken, an absent key leaves the member.
struct Scalar {
  static void read(const SectionReader& r, const Json& obj, const char* key, Json& v) { r.scalar(obj, key, v); }
  static void write(Json& obj, const char* key, const Json& v) { obj[key] = v; }
};

// A scalar written whole when it is a real without a fractional part (2.0 is written 2).
struct ScalarWrittenWhole {
  static void read(const SectionReader& r, const Json& obj, const char* key, Json& v) { r.scalar(obj, key, v); }
  static void write(Json& obj, const char* key, const Json& v) {
    if (v.is_number_float()) {
      const double d = v.get<double>();
      if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e18) {
        obj[key] = static_cast<long long>(d);
        return;
      }
    }
    obj[key] = v;
  }
};

// A truth value or a number (SectionReader::truth), written true or false.
struct Truth {
  static void read(const SectionReader& r, const Json& obj, const char* key, bool& v) { r.truth(obj, key, v); }
  static void write(Json& obj, const char* key, bool v) { obj[key] = v; }
};

// Text (SectionReader::text); absent or null leaves the member.
struct Text {
  static void read(const SectionReader& r, const Json& obj, const char* key, std::string& v) { r.text(obj, key, v); }
  static void write(Json& obj, const char* key, const std::string& v) { obj[key] = v; }
};

// A switch written 1 or 0 that must be there: on exactly when it equals 1.
struct OneRequired {
  static void read(const SectionReader& r, const Json& obj, const char* key, bool& v) {
    v = SectionReader::equals_one(r.require(obj, key));
  }
  static void write(Json& obj, const char* key, bool v) { obj[key] = v ? 1 : 0; }
};

// A switch written 1 or 0: on exactly when it equals 1; absent turns it off.
struct One {
  static void read(const SectionReader& r, const Json& obj, const char* key, bool& v) {
    const Json* value = r.find(obj, key);
    v = value && SectionReader::equals_one(*value);
  }
  static void write(Json& obj, const char* key, bool v) { obj[key] = v ? 1 : 0; }
};

// A switch written 1 or 0 that must be there: on when its value is true (SectionReader::truthy).
struct TruthyRequired {
  static void read(const SectionReader& r, const Json& obj, const char* key, bool& v) {
    v = SectionReader::truthy(r.require(obj, key));
  }
  static void write(Json& obj, const char* key, bool v) { obj[key] = v ? 1 : 0; }
};

}  // namespace velquist::cfgfield
