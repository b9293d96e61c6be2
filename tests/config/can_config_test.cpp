/*
 * Checks how the CAN bus, CAN channel and OBD-II PID sections are read from JSON, compared and
 * written back. Text goes through json::parse_lenient into a section's reader, and json::to_wire
 * turns the result back into text where key order and number form matter. Two rules run through
 * the tests: a list that is absent keeps its old value while an empty one clears it, and a failed
 * read changes nothing. The failure tests therefore load a good state first and then expect a
 * ConfigLoadError that names the section and the dotted path of the bad value.
 */
#include "config/can_config.h"
#include "config/config_error.h"
#include "util/json.h"
#include "util/log.h"

#include <gtest/gtest.h>

using namespace velquist;

namespace {

// Keeps the object's own order, so comparing the result checks the order of the keys as well as
// their presence.
std::vector<std::string> keys_of(const Json& obj) {
  std::vector<std::string> out;
  for (auto it = obj.begin(); it != obj.end(); ++it) out.push_back(it.key());
  return out;
}

// The starting record for the equality test. Its values are chosen so that the changes made there
// really differ, for example sample rate 10 against 50 and multiplier 0.25 against 0.5.
PidConfig rpm_pid() {
  PidConfig p;
  p.fromJson(json::parse_lenient(R"({"nm": "RPM", "ut": "RPM", "max": 10000, "prec": 0, "sr": 10, "pid": 12,
                                     "id": 2024, "subId": -1, "offset": 3, "len": 2, "mult": 0.25})"));
  return p;
}

}  // namespace

TEST(CanConfig, ReadsBusSettings) {
  CanConfig c;
  // Set beforehand so that the check below proves that a successful read clears the flag.
  // CANChannels differs: its reader leaves the flag alone.
  c.set_stale(true);
  // One rate is a string and one a number; both must end up as integers. "term" is left out, which
  // leaves the default of 0 for both buses.
  c.fromJson(json::parse_lenient(R"({"en": 1, "baud": ["500000", 250000]})"));
  EXPECT_TRUE(c.enabled);
  EXPECT_EQ(c.baudRate, (std::vector<int>{500000, 250000}));
  EXPECT_EQ(c.termination_enabled, (std::vector<int>{0, 0}));
  EXPECT_FALSE(c.stale());
  EXPECT_EQ(json::to_wire(c.toJson()), R"({"canCfg":{"en":1,"baud":[500000,250000],"term":[0,0]}})");

  struct Case {
    const char* json;
    bool start;
    bool enabled;
  };
  // Only a value equal to 1 switches the bus on: true and 1.0 count, 2 and the string "1" switch
  // it off. The first four rows start from the opposite state, so the result must come from the
  // input. Without "en" the old state stays.
  const Case cases[] = {
      {R"({"en": 2, "baud": [0, 0]})", true, false},       {R"({"en": true, "baud": [0, 0]})", false, true},
      {R"({"en": 1.0, "baud": [0, 0]})", false, true},     {R"({"en": "1", "baud": [0, 0]})", true, false},
      {R"({"baud": [0, 0]})", true, true},                 {R"({"baud": [0, 0]})", false, false},
  };
  for (const auto& k : cases) {
    CanConfig e;
    e.enabled = k.start;
    e.fromJson(json::parse_lenient(k.json));
    EXPECT_EQ(e.enabled, k.enabled) << k.json << " from " << k.start;
  }

  // A null "term" is treated like a missing one, so the values from the first read remain.
  CanConfig t;
  t.fromJson(json::parse_lenient(R"({"baud": [125000], "term": [1, 1]})"));
  t.fromJson(json::parse_lenient(R"({"baud": [125000], "term": null})"));
  EXPECT_EQ(t.termination_enabled, (std::vector<int>{1, 1}));
}

TEST(CanConfig, MissingOrBadRatesRaiseAndChangeNothing) {
  CanConfig c;
  c.fromJson(json::parse_lenient(R"({"en": 0, "baud": [500000, 500000], "term": [1, 0]})"));
  c.set_stale(true);
  const CanConfig before = c;
  // The second item is the path the error must report, with list positions counted from 0:
  // "baud.1" is the second rate. The row with the bad "term" has valid rates, so everything must
  // be checked before anything is stored; otherwise c would be left with one rate and switched on.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"en": 1})", "baud"},
      {R"({"en": 1, "baud": null})", "baud"},
      {R"({"en": 1, "baud": [500000, "fast"]})", "baud.1"},
      {R"({"en": 1, "baud": 500000})", "baud"},
      {R"({"en": 1, "baud": [500000], "term": "on"})", "term"},
      {"{}", "baud"},
  };
  for (const auto& [json_text, key] : cases) {
    SCOPED_TRACE(json_text);
    try {
      c.fromJson(json::parse_lenient(json_text));
      ADD_FAILURE() << "no error";
    } catch (const ConfigLoadError& e) {
      EXPECT_EQ(e.section(), "canCfg");
      EXPECT_EQ(e.key(), key);
    }
    // The same object goes through all the rows, so a change made by any one of them would be seen
    // here.
    EXPECT_EQ(c, before);
  }
}

TEST(CanMapping, NewRecordAndFlatChannelForm) {
  EXPECT_EQ(json::to_wire(CANMapping{}.to_json_dict()),
            R"({"bm":false,"type":0,"bus":0,"id":0,"subId":-1,"idMask":0,"offset":0,"len":1,)"
            R"("mult":1.0,"div":1.0,"add":0.0,"bigEndian":false,"filtId":0})");
  // The mapping is not nested: its keys follow the PID's own keys in the same flat object, in the
  // same order as in the mapping written alone above.
  EXPECT_EQ(json::to_wire(PidConfig{}.toJson()),
            R"({"nm":"Unknown","ut":"","min":0,"max":100,"prec":0,"sr":0,"pid":1,"mode":1,"pass":false,)"
            R"("bm":false,"type":0,"bus":0,"id":0,"subId":-1,"idMask":0,"offset":0,"len":1,)"
            R"("mult":1.0,"div":1.0,"add":0.0,"bigEndian":false,"filtId":0})");

  // Read from a flat object whose keys come in another order, written back in the logger's order.
  CANChannel ch;
  ch.from_json_dict(json::parse_lenient(R"({"filtId": 1, "bigEndian": 1, "mult": 2, "nm": "Boost", "id": 1536,
                                            "bm": 0, "sr": 25, "len": 2})"));
  const Json out = ch.to_json_dict();
  EXPECT_EQ(keys_of(out), (std::vector<std::string>{"nm", "ut", "min", "max", "prec", "sr", "bm", "type", "bus", "id",
                                                     "subId", "idMask", "offset", "len", "mult", "div", "add",
                                                     "bigEndian", "filtId"}));
  EXPECT_EQ(out["bigEndian"], true);
  EXPECT_EQ(out["bm"], false);
  // The number keeps the form it was read in: a whole 2 is written as 2, while the default is
  // written as 1.0.
  EXPECT_EQ(json::to_wire(out["mult"]), "2");
  EXPECT_EQ(ch.mapping.can_id, 1536);
}

TEST(CanMapping, PidEqualityIgnoresPrecisionAndSubId) {
  const PidConfig a = rpm_pid();
  struct Case {
    const char* what;
    void (*change)(PidConfig&);
    bool equal;
  };
  // Each row changes one field of a fresh copy, so a wrong result points at that field alone.
  // Precision, sub id and the stale flag do not count; the other fields listed here do.
  const Case cases[] = {
      {"precision", [](PidConfig& p) { p.precision = 2; }, true},
      {"sub id", [](PidConfig& p) { p.mapping.sub_id = 7; }, true},
      {"stale", [](PidConfig& p) { p.stale = true; }, true},
      {"sample rate", [](PidConfig& p) { p.sampleRate = 50; }, false},
      {"units", [](PidConfig& p) { p.units = "rpm"; }, false},
      {"pid", [](PidConfig& p) { p.pid = 13; }, false},
      {"mode", [](PidConfig& p) { p.mode = 0x22; }, false},
      {"passive", [](PidConfig& p) { p.passive = true; }, false},
      {"multiplier", [](PidConfig& p) { p.mapping.multiplier = 0.5; }, false},
      {"frame id", [](PidConfig& p) { p.mapping.can_id = PidConfig::OBDII_MODE_29_BIT_CAN_ID_RESPONSE; }, false},
      {"bit mode", [](PidConfig& p) { p.mapping.bit_mode = true; }, false},
  };
  for (const auto& c : cases) {
    PidConfig b = a;
    c.change(b);
    EXPECT_EQ(a.equals(&b), c.equal) << c.what;
  }
  EXPECT_FALSE(a.equals(nullptr));
  EXPECT_FALSE(a.mapping.equals(nullptr));
  // A whole multiplier equals the same real one.
  PidConfig whole = a;
  // The whole and the real form are written differently but compare by value, so a PID does not
  // look changed merely because its multiplier came as 1 instead of 1.0.
  whole.mapping.multiplier = 1;
  PidConfig real = a;
  real.mapping.multiplier = 1.0;
  EXPECT_TRUE(whole.equals(&real));
}

TEST(CanChannels, ChannelListReplacedOnlyWhenSent) {
  CANChannels s;
  s.from_json_dict(json::parse_lenient(R"({"en": 1, "chans": [{"nm": "A", "sr": 10}, {"nm": "B"}, {"nm": "C", "sr": 5}]})"));
  ASSERT_EQ(s.channels.size(), 3u);
  EXPECT_TRUE(s.enabled);
  // B has no sample rate, and a channel without one does not count as enabled, even though the
  // section itself is on.
  EXPECT_EQ(s.get_enabled_channel_metas().keys(), (std::vector<std::string>{"A", "C"}));

  s.set_stale(true);
  s.from_json_dict(json::parse_lenient(R"({"en": 0})"));
  EXPECT_EQ(s.channels.size(), 3u);
  EXPECT_FALSE(s.enabled);
  EXPECT_TRUE(s.stale());  // reading leaves the section's flag alone

  // The list is present but empty, so it replaces the three channels. "en" is missing here and
  // keeps the 0 from the read before, as the written text shows.
  s.from_json_dict(json::parse_lenient(R"({"chans": []})"));
  EXPECT_TRUE(s.channels.empty());
  EXPECT_EQ(json::to_wire(s.to_json_dict()), R"({"canChanCfg":{"en":0,"chans":[]}})");
  // An editor marking one channel does not make the section stale; the section has its own flag.
  s.set_stale(false);
  s.from_json_dict(json::parse_lenient(R"({"chans": [{"nm": "A"}]})"));
  s.channels[0].stale = true;
  EXPECT_FALSE(s.stale());
}

TEST(CanChannels, BrokenListsRaiseAndChangeNothing) {
  CANChannels s;
  s.from_json_dict(json::parse_lenient(R"({"en": 1, "chans": [{"nm": "A"}]})"));
  // In the second row the first channel is valid and only the entry at position 1 is not; still
  // neither is taken. The last row shows a stricter rule than the one for CanConfig, where a
  // string in "en" reads as off: here it raises.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"en": 0, "chans": {"nm": "B"}})", "chans"},
      {R"({"en": 0, "chans": [{"nm": "B"}, 5]})", "chans.1"},
      {R"({"en": 0, "chans": [{"nm": "B", "len": "two"}]})", "chans.0.len"},
      {R"({"en": "yes"})", "en"},
  };
  for (const auto& [text, key] : cases) {
    SCOPED_TRACE(text);
    try {
      s.from_json_dict(json::parse_lenient(text));
      ADD_FAILURE() << "no error";
    } catch (const ConfigLoadError& e) {
      EXPECT_EQ(e.section(), "canChanCfg");
      EXPECT_EQ(e.key(), key);
    }
    // The first three rows ask for "en": 0, so a section that is still enabled proves that the
    // flag was not stored ahead of the bad list.
    EXPECT_TRUE(s.enabled);
    ASSERT_EQ(s.channels.size(), 1u);
    EXPECT_EQ(s.channels[0].name, "A");
  }
  EXPECT_THROW(s.from_json_dict(Json::array()), ConfigLoadError);
}

TEST(Obd2Config, ReadsPidsAndCutsTheListOnWrite) {
  Obd2Config s;
  s.fromJson(json::parse_lenient(R"({"en": 1, "pids": [{"nm": "RPM", "sr": 10, "pid": 12, "pass": 1},
                                                        {"nm": "Load", "pid": 4}]})"));
  ASSERT_EQ(s.pids.size(), 2u);
  EXPECT_TRUE(s.pids[0].passive);
  EXPECT_EQ(s.pids[1].mode, PidConfig::DEFAULT_MODE);
  // Load is left out because it was sent without a sample rate.
  EXPECT_EQ(s.get_enabled_channel_metas().keys(), std::vector<std::string>{"RPM"});
  s.fromJson(json::parse_lenient(R"({"en": 0})"));
  EXPECT_EQ(s.pids.size(), 2u);
  s.fromJson(json::parse_lenient(R"({"pids": []})"));
  EXPECT_TRUE(s.pids.empty());

  for (int i = 0; i < 25; ++i) {
    PidConfig p;
    p.name = "P" + std::to_string(i);
    p.pid = i;
    s.pids.push_back(p);
  }
  const Json out = s.toJson();
  // The limit of 20 applies to the written text only. The first PIDs are kept in their order, so
  // the last one written is at position 19, P19.
  ASSERT_EQ(out["obd2Cfg"]["pids"].size(), static_cast<std::size_t>(OBD2_CONFIG_MAX_PIDS));
  EXPECT_EQ(out["obd2Cfg"]["pids"][19]["nm"], "P19");
  EXPECT_EQ(s.pids.size(), 25u);  // kept whole in memory
  // Takes just the newest log line, so nothing that logs may come between toJson() and this call.
  auto lines = vlog::recent_lines(1);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("25 PIDs configured; only the first 20 are written"), std::string::npos);
  EXPECT_NE(lines.back().find("warn"), std::string::npos);
}

TEST(Obd2Config, ABadPidRaisesAndChangesNothing) {
  Obd2Config s;
  s.fromJson(json::parse_lenient(R"({"en": 1, "pids": [{"nm": "RPM"}]})"));
  try {
    // The first PID is valid and "en" comes before the list, yet neither is applied: the fault in
    // the second PID, position 1 in the reported path, rejects the whole section.
    s.fromJson(json::parse_lenient(R"({"en": 0, "pids": [{"nm": "Load"}, {"nm": "X", "pid": "twelve"}]})"));
    FAIL() << "no error";
  } catch (const ConfigLoadError& e) {
    EXPECT_EQ(e.section(), "obd2Cfg");
    EXPECT_EQ(e.key(), "pids.1.pid");
  }
  EXPECT_TRUE(s.enabled);
  ASSERT_EQ(s.pids.size(), 1u);
  EXPECT_EQ(s.pids[0].name, "RPM");
}
