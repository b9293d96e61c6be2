/*
 * Checks the channel records and their sections for analog, timer, GPIO, PWM and IMU inputs and
 * outputs, together with the five-point map that scales analog volts. Sections are read from
 * objects keyed by channel index, and except for IMU the capabilities passed along decide how many
 * channels there are. Reads merge into existing channels while the count stays the same, and a
 * failed read changes nothing. The map keeps its volts in rising order when edited, so the order
 * of edits matters.
 */
#include "config/config_error.h"
#include "config/lgxconfig_channels.h"
#include "util/json.h"
#include "util/log.h"

#include <gtest/gtest.h>

using namespace velquist;

namespace {

// Only the analog count must be given. The others default, so a test names just the counts it
// depends on.
Capabilities caps(int analog, int timer = 3, int gpio = 3, int pwm = 3, int imu = 6) {
  Capabilities c;
  c.channels.analog = analog;
  c.channels.timer = timer;
  c.channels.gpio = gpio;
  c.channels.pwm = pwm;
  c.channels.imu = imu;
  return c;
}

// Gives empty text when nothing has been logged, so a search in it fails the check instead of
// reading from an empty list.
std::string last_log_line() {
  auto lines = vlog::recent_lines(1);
  return lines.empty() ? std::string() : lines.back();
}

}  // namespace

TEST(ChannelRecords, NewRecordsOnTheWire) {
  // Holds the keys shared by every record, without the braces, so that each class's own keys can
  // follow in their written order.
  const std::string common = R"("nm":"Unknown","ut":"","min":0,"max":100,"prec":0,"sr":0)";
  EXPECT_EQ(json::to_wire(AnalogChannel{}.toJson()),
            "{" + common +
                R"(,"scalMod":0,"scaling":0,"offset":0,"alpha":0,"map":{"raw":[0.0,0.0,0.0,0.0,0.0],"scal":[0.0,0.0,0.0,0.0,0.0]}})");
  EXPECT_EQ(json::to_wire(ImuChannel{}.toJson()), "{" + common + R"(,"mode":0,"chan":0,"zeroVal":0,"alpha":0})");
  EXPECT_EQ(json::to_wire(TimerChannel{}.toJson()), "{" + common + R"(,"mode":0,"ppr":0,"speed":0,"st":0,"alpha":0})");
  EXPECT_EQ(json::to_wire(GpioChannel{}.toJson()), "{" + common + R"(,"mode":0})");
  EXPECT_EQ(json::to_wire(PwmChannel{}.toJson()),
            "{" + common + R"(,"outMode":0,"logMode":0,"stDutyCyc":0,"stPeriod":0})");
  // A new analog section has no channels until a read brings a count, whereas the IMU section
  // starts with its six.
  EXPECT_EQ(json::to_wire(AnalogConfig{}.toJson()), R"({"analogCfg":{}})");
  EXPECT_EQ(ImuConfig{}.channels.size(), 6u);
  EXPECT_EQ(ImuConfig{}.toJson()["imuCfg"].size(), 6u);
}

TEST(ChannelRecords, PulsesPerRevolutionWrittenWholeWhenWhole) {
  // The comma in each expected text matters: without it "ppr":2 would also be found in "ppr":2.5.
  const std::pair<Json, const char*> cases[] = {
      {Json(2.0), R"("ppr":2,)"}, {Json(2.5), R"("ppr":2.5,)"}, {Json(2), R"("ppr":2,)"}, {Json(0.0), R"("ppr":0,)"}};
  for (const auto& [ppr, wire] : cases) {
    TimerChannel t;
    t.pulsePerRev = ppr;
    EXPECT_NE(json::to_wire(t.toJson()).find(wire), std::string::npos) << ppr.dump();
  }
  // A 2.0 that arrives by reading is written as 2 too, just like one set directly.
  TimerChannel read;
  read.fromJson(json::parse_lenient(R"({"ppr": 2.0})"));
  EXPECT_EQ(json::to_wire(read.toJson()["ppr"]), "2");
}

TEST(ChannelRecords, EqualityCoversClassAndEveryField) {
  AnalogChannel a;
  a.fromJson(json::parse_lenient(R"({"nm": "Oil", "sr": 50, "scalMod": 2})"));
  AnalogChannel b = a;
  EXPECT_TRUE(a.same_as(b));
  // same_as() compares the stale flag as well, so an otherwise identical copy differs once it is
  // marked.
  b.stale = true;
  EXPECT_FALSE(a.same_as(b));
  b = a;
  // Bin 4 is the last of the five, so a difference at the very end of the map must be noticed too.
  b.scalingMap.setScaled(4, 1.5);
  EXPECT_FALSE(a.same_as(b));
  GpioChannel g;
  GpioChannel h;
  EXPECT_TRUE(g.same_as(h));
  ImuChannel i;
  EXPECT_FALSE(g.same_as(i));  // same common fields, other class
  // equals() ignores precision and stale, so a channel can be found by its description.
  h.precision = 3;
  h.stale = true;
  EXPECT_TRUE(g.equals(&h));
  EXPECT_FALSE(g.equals(nullptr));
}

TEST(ChannelSections, AnalogReadSizedByCapabilities) {
  AnalogConfig s;
  // Only index 0 is in the text; the other seven channels are made with defaults, whose rate of 0
  // leaves them disabled.
  s.fromJson(json::parse_lenient(R"({"0": {"nm": "Oil", "sr": 50}})"), caps(8));
  ASSERT_EQ(s.channelCount, 8);
  ASSERT_EQ(s.channels.size(), 8u);
  EXPECT_EQ(s.channels[0].name, "Oil");
  EXPECT_EQ(s.channels[0].sampleRate, 50);
  EXPECT_FALSE(s.channels[0].stale);
  for (std::size_t i = 1; i < 8; ++i) {
    EXPECT_EQ(s.channels[i].name, "Unknown");
    EXPECT_EQ(s.channels[i].min, 0);
    EXPECT_EQ(s.channels[i].max, 100);
    EXPECT_FALSE(s.channels[i].enabled());
  }

  // The same count keeps the channel objects and updates them in place; another count rebuilds.
  const AnalogChannel* first = &s.channels[0];
  // The name is absent here and therefore kept, while the rate changes from 50 to 10.
  s.fromJson(json::parse_lenient(R"({"0": {"sr": 10}})"), caps(8));
  EXPECT_EQ(&s.channels[0], first);
  EXPECT_EQ(s.channels[0].name, "Oil");
  EXPECT_EQ(s.channels[0].sampleRate, 10);
  // Going from 8 to 4 starts afresh, so even channel 0 loses its name. The pointer taken above
  // must not be used from here on.
  s.fromJson(Json::object(), caps(4));
  ASSERT_EQ(s.channels.size(), 4u);
  EXPECT_EQ(s.channels[0].name, "Unknown");
}

TEST(ChannelSections, EachSectionTakesItsOwnCount) {
  // The five counts are chosen so that a section taking its neighbour's count would be noticed:
  // analog 5, timer 3, GPIO 2, PWM 4.
  const Capabilities c = caps(5, 3, 2, 4, 3);
  AnalogConfig analog;
  TimerConfig timer;
  GpioConfig gpio;
  PwmConfig pwm;
  ImuConfig imu;
  analog.fromJson(Json::object(), c);
  timer.fromJson(Json::object(), c);
  gpio.fromJson(Json::object(), c);
  pwm.fromJson(Json::object(), c);
  imu.fromJson(Json::object());
  EXPECT_EQ(analog.channels.size(), 5u);
  EXPECT_EQ(timer.channels.size(), 3u);
  EXPECT_EQ(gpio.channels.size(), 2u);
  EXPECT_EQ(pwm.channels.size(), 4u);
  EXPECT_EQ(imu.channels.size(), 6u);  // whatever the capabilities say
  EXPECT_EQ(pwm.toJson()["pwmCfg"].size(), 4u);
}

TEST(ChannelSections, StaleIsTheChannelsFlags) {
  GpioConfig s;
  s.fromJson(Json::object(), caps(0, 0, 3));
  EXPECT_FALSE(s.stale());
  s.channels[1].stale = true;  // as an editing tab marks a changed channel
  EXPECT_TRUE(s.stale());
  // Setting the section's flag marks each of its channels; there is no separate flag that could
  // disagree with them.
  s.set_stale(true);
  for (const auto& ch : s.channels) EXPECT_TRUE(ch.stale);
  // Reading clears the flags of the channels it read, and only those.
  s.fromJson(json::parse_lenient(R"({"0": {"mode": 1}, "2": {"mode": 0}})"), caps(0, 0, 3));
  EXPECT_FALSE(s.channels[0].stale);
  EXPECT_TRUE(s.channels[1].stale);
  EXPECT_FALSE(s.channels[2].stale);
  s.set_stale(false);
  EXPECT_FALSE(s.stale());
}

TEST(ChannelSections, EnabledChannelMetas) {
  AnalogConfig s;
  s.fromJson(Json::object(), caps(3));
  // Default channels have a rate of 0, so none is enabled.
  EXPECT_TRUE(s.get_enabled_channel_metas().empty());
  s.fromJson(json::parse_lenient(R"({"0": {"nm": "Oil", "ut": "psi", "sr": 50, "prec": 1},
                                     "1": {"nm": "Water", "sr": 0},
                                     "2": {"nm": "Fuel", "sr": 10, "max": 7.5}})"),
             caps(3));
  auto metas = s.get_enabled_channel_metas();
  // Water has a rate of 0 and is left out; the other two keep their index order.
  ASSERT_EQ(metas.keys(), (std::vector<std::string>{"Oil", "Fuel"}));
  EXPECT_EQ(metas.at("Oil").units, "psi");
  EXPECT_EQ(metas.at("Oil").precision, 1);
  EXPECT_EQ(json::to_wire(metas.at("Fuel").max), "7.5");
}

TEST(ChannelSections, ABrokenSectionRaisesAndChangesNothing) {
  AnalogConfig s;
  // The count is 2 here and in the loop, so the bad texts would go into the existing channels if
  // they were applied early.
  s.fromJson(json::parse_lenient(R"({"0": {"nm": "Oil"}})"), caps(2));
  struct Case {
    const char* json;
    const char* key;
  };
  // Where a row changes channel 0 to "Fuel" ahead of the fault, that valid part must be dropped as
  // well. The key is the path to the bad value, such as "0.map.raw", and is empty in the last row
  // because there the section itself is a list.
  const Case cases[] = {
      {R"({"0": {"nm": "Fuel"}, "1": {"sr": "fast"}})", "1.sr"},
      {R"({"0": {"nm": "Fuel"}, "1": [1, 2]})", "1"},
      {R"({"0": {"nm": "Fuel", "map": {"raw": 5}}})", "0.map.raw"},
      {R"({"0": {"nm": 7}})", "0.nm"},
      {R"({"1": {"scaling": {"x": 1}}})", "1.scaling"},
      {R"([{"nm": "Fuel"}])", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      s.fromJson(json::parse_lenient(c.json), caps(2));
      ADD_FAILURE() << "no error";
    } catch (const ConfigLoadError& e) {
      EXPECT_EQ(e.section(), "analogCfg");
      EXPECT_EQ(e.key(), c.key);
      EXPECT_NE(std::string(e.what()).find("analogCfg"), std::string::npos);
    }
    // Checked after every row, since all of them share this one section.
    EXPECT_EQ(s.channels[0].name, "Oil");
  }
  // A logger with a different count does not get its list rebuilt by a read that failed.
  EXPECT_THROW(s.fromJson(json::parse_lenient(R"({"0": {"sr": "x"}})"), caps(6)), ConfigLoadError);
  EXPECT_EQ(s.channels.size(), 2u);
  EXPECT_EQ(s.channelCount, 2);
}

TEST(ScalingMap, SetVoltsChecksNeighboursAndMinimum) {
  ScalingMap m;
  // Filled from the top down because each value is checked against its neighbours. A new map is
  // all zeros, so setting bin 1 to 1.0 first would exceed the 0.0 still in bin 2.
  for (int bin = 4; bin >= 0; --bin) m.setVolts(bin, static_cast<double>(bin));  // 0.0 .. 4.0
  struct Case {
    int bin;
    Json value;
    const char* message;  // nullptr: accepted
  };
  // The rows share one map and accepted values stay: bin 2 goes to 3.0 and back to 2, then bin 3
  // to 3.25. The limits named for bin 2 are its neighbours' volts, 1.0 and 3.0; bin 0 has no lower
  // neighbour and is held to 0.0.
  const Case cases[] = {
      {2, 3.5, "Must be less or equal to 3.0"},
      {2, 0.5, "Must be greater or equal to 1.0"},
      {0, -1, "Must be greater than 0.0"},
      {2, "a lot", "Value must be numeric"},
      {2, nullptr, "Value must be numeric"},
      {2, "nan", "Value must be numeric"},
      {2, 3.0, nullptr},  // equal neighbours are allowed
      {2, 2, nullptr},
      {3, " 3.25 ", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    // Taken before each attempt to prove that a refused value leaves both lists as they were.
    const ScalingMap before = m;
    if (c.message) {
      try {
        m.setVolts(c.bin, c.value);
        ADD_FAILURE() << "accepted";
      } catch (const ScalingMapException& e) {
        EXPECT_STREQ(e.what(), c.message);
      }
      EXPECT_EQ(m, before);
    } else {
      m.setVolts(c.bin, c.value);
      // Where as_double gives no number for the row's value, the expected 3.25 of the padded text
      // is used.
      EXPECT_DOUBLE_EQ(m.getVolts(c.bin), json::as_double(c.value).value_or(3.25));
    }
  }
  // Bin 2 was last given the whole number 2 and is written as 2.0, since setVolts stores a double.
  EXPECT_EQ(json::to_wire(m.toJson()["raw"]), "[0.0,1.0,2.0,3.25,4.0]");

  // Volts that came from the logger as whole numbers are named as they came.
  ScalingMap whole;
  // fromJson keeps whole numbers whole, which is why the message below says 3 and not 3.0.
  whole.fromJson(json::parse_lenient(R"({"raw": [0, 1, 2, 3, 4]})"));
  try {
    whole.setVolts(2, 3.5);
    ADD_FAILURE() << "accepted";
  } catch (const ScalingMapException& e) {
    EXPECT_STREQ(e.what(), "Must be less or equal to 3");
  }
}

TEST(ScalingMap, ReadingAShortListChangesOnlyItsBins) {
  ScalingMap m({1.0, 2.0, 3.0, 4.0, 5.0}, {10.0, 20.0, 30.0, 40.0, 50.0});
  // Two values replace bins 0 and 1. Bins 2 to 4 and the absent "scal" list stay.
  m.fromJson(json::parse_lenient(R"({"raw": [0.5, 0.75]})"));
  EXPECT_EQ(json::to_wire(m.toJson()), R"({"raw":[0.5,0.75,3.0,4.0,5.0],"scal":[10.0,20.0,30.0,40.0,50.0]})");
  // An empty list changes no bin, and of seven values only the first five are taken.
  m.fromJson(json::parse_lenient(R"({"raw": [], "scal": [1, 2, 3, 4, 5, 6, 7]})"));
  EXPECT_EQ(json::to_wire(m.toJson()), R"({"raw":[0.5,0.75,3.0,4.0,5.0],"scal":[1,2,3,4,5]})");

  // Other lists are padded or cut to five points.
  EXPECT_EQ(json::to_wire(ScalingMap({1.0}, {1, 2, 3, 4, 5, 6}).toJson()),
            R"({"raw":[1.0,0.0,0.0,0.0,0.0],"scal":[1,2,3,4,5]})");
}

TEST(ScalingMap, ScaledValuesAndBadBins) {
  ScalingMap m;
  // Numeric text is accepted. Scaled values are not held to rising order: 12.5 may stand between
  // zeros.
  m.setScaled(1, "12.5");
  EXPECT_DOUBLE_EQ(m.getScaled(1), 12.5);
  EXPECT_EQ(json::to_wire(m.toJson()["scal"]), "[0.0,12.5,0.0,0.0,0.0]");
  EXPECT_THROW(m.setScaled(1, "twelve"), std::invalid_argument);

  // Valid bins are 0 to 4. With scaled values a bad bin is logged and then read as 0.0 or ignored
  // on writing, whereas the volts calls at the end of this test throw std::out_of_range.
  EXPECT_EQ(m.getScaled(5), 0.0);
  // Only the newest line is examined, so this check has to come straight after the call that logs.
  EXPECT_NE(last_log_line().find("ScalingMap: Index error getting scaled value"), std::string::npos);
  const ScalingMap before = m;
  m.setScaled(-1, 3.0);
  EXPECT_NE(last_log_line().find("ScalingMap: Index error setting bin"), std::string::npos);
  EXPECT_EQ(m, before);
  EXPECT_THROW(m.setVolts(5, 1.0), std::out_of_range);
  EXPECT_THROW((void)m.getVolts(-1), std::out_of_range);
}
