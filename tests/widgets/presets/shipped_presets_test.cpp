// Every preset the program ships (defaults/mappings, unpacked on first start) goes through the code that
// applies a preset of its kind: whole configurations and channel sections through the configuration
// model, gauge looks through their gauge, dashboard and analysis pages through the page factory and a
// built page. A setting the consumer does not know, a value it refuses or a cell that builds no gauge fails.
#include "config/can_config.h"
#include "config/lgxconfig.h"
#include "config/lgxconfig_channels.h"
#include "presets/preset.h"
#include "settings/system_settings.h"
#include "support/fixture_data_source.h"
#include "support/frame_clock.h"
#include "support/log_capture.h"
#include "support/temp_settings.h"
#include "support/test_paths.h"
#include "uix/widget_cache.h"
#include "views/analysis/analysiscarousel.h"
#include "views/analysis/flowgaugeview.h"
#include "widgets/gauges/analog_gauge.h"
#include "widgets/gauges/digital_gauge.h"
#include "widgets/gauges/gauge_registry.h"
#include "widgets/gauges/linear_gauge.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

namespace velquist {
namespace shipped_presets_test {

namespace fs = std::filesystem;

// Key paths of `given` that `kept` lacks: what the consumer read past without keeping. Lists are
// compared element by element.
void dropped_keys(const Json& given, const Json& kept, const std::string& path, std::vector<std::string>& out) {
  if (given.is_object()) {
    for (auto it = given.begin(); it != given.end(); ++it) {
      const std::string at = path.empty() ? it.key() : path + "." + it.key();
      if (!kept.is_object() || !kept.contains(it.key())) {
        out.push_back(at);
      } else {
        dropped_keys(it.value(), kept[it.key()], at, out);
      }
    }
  } else if (given.is_array() && kept.is_array()) {
    for (std::size_t i = 0; i < given.size() && i < kept.size(); ++i) {
      dropped_keys(given[i], kept[i], path + "." + std::to_string(i), out);
    }
  }
}

// A section's dictionary form, without the wrapper key some sections write around it.
Json unwrapped(const Json& doc, const std::string& key) {
  return doc.is_object() && doc.size() == 1 && doc.contains(key) ? doc[key] : doc;
}

class ShippedPresetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = test::TempSettings::make(dir);
  }
  void TearDown() override {
    settings.reset();
    WidgetCache::clear();
  }

  // Problems of a configuration section: its read refused, or keys it did not keep.
  template <class Read>
  std::vector<std::string> section_problems(const Json& mapping, Read read) {
    std::vector<std::string> problems;
    Json kept;
    try {
      kept = read(mapping);
    } catch (const std::exception& e) {
      return {std::string("refused: ") + e.what()};
    }
    std::vector<std::string> dropped;
    dropped_keys(mapping, kept, "", dropped);
    for (const auto& d : dropped) problems.push_back("unknown setting " + d);
    return problems;
  }

  // Problems of a gauge look: what the gauge logs about the map.
  template <class Gauge>
  std::vector<std::string> look_problems(const Json& mapping, const char* tag) {
    test::LogCapture log{spdlog::level::warn};
    Gauge gauge;
    gauge.load_visual_settings(mapping);
    std::vector<std::string> problems;
    for (const auto& line : log.starting_with(tag)) problems.push_back(line);
    if (!mapping.is_object() || mapping.empty()) problems.push_back("no look");
    return problems;
  }

  // Problems of a page: what the factory's check leaves out, unknown page keys, and cells that build no
  // gauge or hold settings their gauge type has no tab for.
  std::vector<std::string> page_problems(const Json& mapping) {
    static const std::set<std::string> page_keys{"locked", "dash_type", "dash_name", "dash_aspect_ratio", "gauges"};
    std::vector<std::string> problems;
    for (auto it = mapping.begin(); it != mapping.end(); ++it) {
      if (!page_keys.count(it.key())) problems.push_back("unknown page setting " + it.key());
    }
    test::LogCapture log{spdlog::level::warn};
    const std::string type = mapping.value("dash_type", std::string());
    std::unique_ptr<BaseConfigurableAnalysisPage> page(AnalysisViewFactory::create_view_for_type(type, mapping));
    if (!page) return {"no page of type " + type};
    page->settings = settings.get();
    page->datastore = &source;
    page->page_key = "preset";
    page->setSize({800, 2000});
    page->init_view();
    for (const auto& line : log.starting_with("Page configuration")) problems.push_back(line);
    // A cell that builds no gauge is not among the page's cells.
    std::size_t entries = 0;
    for (const Json& row_or_entry : mapping.value("gauges", Json::array())) {
      entries += type == "flowgauge" && row_or_entry.is_array() ? row_or_entry.size() : 1;
    }
    const auto cells = page->cells();
    if (cells.size() != entries || entries == 0) {
      problems.push_back(std::to_string(cells.size()) + " gauges built of " + std::to_string(entries) + " cells");
    }
    for (AnalysisWidget* cell : cells) {
      if (!cell->has_current_gauge()) {
        problems.push_back("an empty cell" + (cell->unknown_gauge_type().isEmpty()
                                                  ? std::string()
                                                  : " of unknown type " + cell->unknown_gauge_type().toStdString()));
        continue;
      }
      const Json& config = *cell->gauge_config();
      const std::string gauge = config["Gauge Type"]["gauge"].get<std::string>();
      std::set<std::string> known{"Gauge Type", "Splitter height"};
      for (const auto& tab : gauge_factory_get_config_screen_builders(gauge)) known.insert(tab.title);
      for (auto it = config.begin(); it != config.end(); ++it) {
        if (!known.count(it.key())) problems.push_back(gauge + ": unknown setting " + it.key());
      }
    }
    return problems;
  }

  test::ScopedFrameClock clock;
  QTemporaryDir dir;
  std::unique_ptr<SystemSettings> settings;
  test::FixtureDataSource source;
};

TEST_F(ShippedPresetsTest, EveryShippedPresetAppliesThroughItsConsumer) {
  using Consumer = std::function<std::vector<std::string>(const Json& mapping)>;
  // The setup wizard applies a whole configuration over the one read from the logger, whose capabilities
  // size the channel sections: those of a fully equipped logger here.
  std::ifstream caps_file(std::string(VELQUIST_FIXTURES_DIR) + "/config/capabilities_rich.json");
  const Json logger_capabilities = Json::parse(caps_file);
  const auto whole_config = [this, &logger_capabilities](const Json& m) {
    return section_problems(m, [&logger_capabilities](const Json& doc) {
      LgxConfig cfg;
      cfg.fromJson(Json{{"lgxCfg", logger_capabilities}});
      cfg.fromJson(doc);
      return cfg.toJson();
    });
  };
  const std::map<std::string, Consumer> consumers = {
      {"LGX", whole_config},
      {"LGT", whole_config},
      {"VLK", whole_config},
      {"analog",
       [this](const Json& m) {
         return section_problems(m, [](const Json& doc) {
           AnalogChannel channel;
           channel.fromJson(doc);
           return channel.toJson();
         });
       }},
      {"can",
       [this](const Json& m) {
         return section_problems(m, [](const Json& doc) {
           CANChannels section;
           section.from_json_dict(doc);
           if (section.channels.empty()) throw std::runtime_error("no channels");
           return unwrapped(section.to_json_dict(), CANChannels::JSON_KEY);
         });
       }},
      {"obd2",
       [this](const Json& m) {
         return section_problems(m, [](const Json& doc) {
           Obd2Config section;
           section.fromJson(doc);
           if (section.pids.empty()) throw std::runtime_error("no PIDs");
           return unwrapped(section.toJson(), Obd2Config::JSON_KEY);
         });
       }},
      {"Script",
       [this](const Json& m) {
         return section_problems(m, [](const Json& doc) {
           const std::string script = doc.at("scriptCfg").at("data").get<std::string>();
           if (script.empty()) throw std::runtime_error("an empty script");
           return Json{{"scriptCfg", {{"data", script}}}};
         });
       }},
      {"analog_gauge", [this](const Json& m) { return look_problems<AnalogGauge>(m, "AnalogGauge"); }},
      {"digital_gauge", [this](const Json& m) { return look_problems<DigitalGauge>(m, "DigitalGauge"); }},
      {"linear_gauge", [this](const Json& m) { return look_problems<LinearGauge>(m, "LinearGauge"); }},
      {"vq_dash", [this](const Json& m) { return page_problems(m); }},
      {"vq_analysis", [this](const Json& m) { return page_problems(m); }},
  };

  int files = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(VELQUIST_SOURCE_DIR) / "defaults" / "mappings")) {
    if (entry.path().extension() != ".json") continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path());
    const Preset preset = Preset::from_json(Json::parse(in));
    const std::string type = preset.mapping_type.value_or("");
    const auto consumer = consumers.find(type);
    ASSERT_NE(consumer, consumers.end()) << "no consumer of mapping type " << type;
    EXPECT_EQ(consumer->second(preset.mapping), std::vector<std::string>{}) << preset.name;
  }
  EXPECT_GE(files, 14);
}

// A whole configuration applied in the setup wizard names each channel as the program's defaults know it:
// a channel the default dashboard, its gauge bar, the default analysis page or the system's channel list
// names ("OilPress") is not named otherwise by a preset ("Oil Press"), or the cell bound to it says "No
// data" right after the wizard.
TEST_F(ShippedPresetsTest, EveryShippedConfigurationNamesItsChannelsAsTheDefaultsDo) {
  // The name a channel is known by, spacing and case aside.
  const auto plain = [](const std::string& name) {
    std::string out;
    for (const char c : name) {
      if (c != ' ' && c != '_' && c != '-') out += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
  };
  std::map<std::string, std::string> known;  // plain form -> the name the defaults use
  const auto read = [](const std::string& file) {
    std::ifstream in(std::string(VELQUIST_RESOURCE_DIR) + "/" + file);
    return Json::parse(in);
  };
  std::function<void(const Json&)> bound = [&](const Json& j) {
    if (j.is_object()) {
      for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "channel" && it->is_string()) known[plain(it->get<std::string>())] = it->get<std::string>();
        bound(*it);
      }
    } else if (j.is_array()) {
      for (const Json& e : j) bound(e);
    }
  };
  for (const char* file : {"defaults/default_dashboard.json", "defaults/default_dashboard_gauge_bar.json",
                           "defaults/default_analysis.json"}) {
    bound(read(file));
  }
  for (const Json& c : read("channel_meta/system_channels.json")["channels"]) {
    known[plain(c["nm"].get<std::string>())] = c["nm"].get<std::string>();
  }
  ASSERT_EQ(known[plain("OilPress")], "OilPress");

  std::ifstream caps_file(std::string(VELQUIST_FIXTURES_DIR) + "/config/capabilities_rich.json");
  const Json logger_capabilities = Json::parse(caps_file);
  int configurations = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(VELQUIST_SOURCE_DIR) / "defaults" / "mappings")) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    const Preset preset = Preset::from_json(Json::parse(in));
    const std::string type = preset.mapping_type.value_or("");
    if (type != "LGX" && type != "LGT" && type != "VLK") continue;
    ++configurations;
    SCOPED_TRACE(preset.name);
    LgxConfig config;
    config.fromJson(Json{{"lgxCfg", logger_capabilities}});
    config.fromJson(preset.mapping);
    for (const auto& [name, meta] : config.get_channel_metas()) {
      const auto it = known.find(plain(name));
      if (it != known.end()) EXPECT_EQ(name, it->second);
    }
  }
  EXPECT_GE(configurations, 3);
}

// A look preset carries a look, not a range: applied to a channel of small or of large range, every
// shipped gauge look still covers the whole range (the needle and the bar move up to the maximum) and
// keeps its labels apart.
TEST_F(ShippedPresetsTest, EveryShippedLookCoversTheChannelsRangeWithItsLabelsApart) {
  struct Range {
    double min, max;
  };
  const Range ranges[] = {{0, 8}, {0, 150}, {0, 6313}, {0, 9000}, {-40, 250}};
  // Texts drawn over one another: the first pair of boxes that meet.
  const auto overlap = [](const std::vector<std::pair<QString, QRectF>>& boxes) -> std::string {
    for (std::size_t i = 0; i < boxes.size(); ++i)
      for (std::size_t j = i + 1; j < boxes.size(); ++j)
        if (boxes[i].second.intersects(boxes[j].second))
          return (boxes[i].first + " over " + boxes[j].first).toStdString();
    return "";
  };
  int looks = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(VELQUIST_SOURCE_DIR) / "defaults" / "mappings")) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    const Preset preset = Preset::from_json(Json::parse(in));
    const std::string type = preset.mapping_type.value_or("");
    if (type != "analog_gauge" && type != "linear_gauge") continue;
    ++looks;
    for (const Range& r : ranges) {
      SCOPED_TRACE(preset.name + " on " + std::to_string(r.min) + ".." + std::to_string(r.max));
      if (type == "analog_gauge") {
        AnalogGauge gauge;
        gauge.load_visual_settings(preset.mapping);
        gauge.setSize({300, 300});
        gauge.set_precision(0);
        gauge.set_range(r.min, r.max);
        const SourceRef lap(1, 1);
        gauge.set_current_value(lap, r.max);
        const double at_max = gauge.needle_angle(lap);
        gauge.set_current_value(lap, r.max - (r.max - r.min) / 50);
        EXPECT_LT(gauge.needle_angle(lap), at_max) << "the needle is pinned below the maximum";
        EXPECT_GE(gauge.scale_top(), r.max);
        EXPECT_LE(gauge.major_ticks_count(), analog::MAX_MAJOR_TICKS_COUNT);
        EXPECT_EQ(overlap(gauge.label_marker_boxes()), "");
      } else {
        LinearGauge gauge;
        gauge.load_visual_settings(preset.mapping);
        gauge.setSize({400, 120});
        gauge.set_precision(0);
        gauge.set_min_channel_value(r.min);
        gauge.set_max_channel_value(r.max);
        for (LinearGaugeElement* e : gauge.elements()) {
          e->current_channel_value = r.max;
          const double at_max = e->needle_x();
          e->current_channel_value = r.max - (r.max - r.min) / 50;
          EXPECT_LT(e->needle_x(), at_max) << "the bar stops short of the maximum";
          const auto markers = e->label_markers();
          ASSERT_FALSE(markers.empty());
          EXPECT_GE(markers.back().first, r.max) << "the labels stop short of the maximum";
          EXPECT_EQ(overlap(gauge.label_marker_boxes(*e)), "");
        }
      }
    }
  }
  EXPECT_GE(looks, 2);
}

// A look's preview picture in the archive this build makes shows what the look gives: the dial's ring
// is drawn where the look sweeps and left out where it does not (a look whose 0 sits at 12 o'clock is
// not shown with its opening at the bottom).
TEST_F(ShippedPresetsTest, EveryAnalogLooksPreviewShowsItsSweep) {
  QuaZip zip(QString::fromStdString((fs::path(VELQUIST_BUILD_DIR) / "defaults" / "default_mappings.zip").string()));
  ASSERT_TRUE(zip.open(QuaZip::mdUnzip)) << "the archive of default presets";
  const auto read = [&](const QString& name) {
    QByteArray bytes;
    if (zip.setCurrentFile(name)) {
      QuaZipFile f(&zip);
      if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    }
    return bytes;
  };
  int looks = 0;
  for (const QString& name : zip.getFileNameList()) {
    if (!name.endsWith(".json")) continue;
    const QByteArray doc = read(name);
    const Preset preset = Preset::from_json(Json::parse(doc.begin(), doc.end()));
    if (preset.mapping_type.value_or("") != "analog_gauge") continue;
    ++looks;
    SCOPED_TRACE(preset.name);
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(read(QString(name).replace(".json", ".png")), "PNG"));
    const double start = preset.mapping.value("angle_start", 0.0), end = preset.mapping.value("angle_end", 270.0);
    const double from = std::min(start, end), span = std::fabs(end - start);
    // The ring of the picture's dial: centre (80, 62), 40 to 46 pixels out.
    const auto ring = [&](double clockwise_from_top) {
      const double a = (90.0 - clockwise_from_top) * M_PI / 180.0;
      return picture.pixelColor(QPoint(int(std::lround(80 + 43 * std::cos(a))), int(std::lround(62 - 43 * std::sin(a)))));
    };
    const QColor inside = picture.pixelColor(80, 62 - 30);  // the dial's face
    for (double along : {0.1, 0.5, 0.9}) {
      EXPECT_GT(std::abs(ring(from + along * span).lightness() - inside.lightness()), 20)
          << "the ring drawn at " << from + along * span << " degrees";
    }
    if (span < 340) {
      const double gap = from + span + (360 - span) / 2;
      EXPECT_LT(std::abs(ring(gap).lightness() - inside.lightness()), 10) << "no ring at " << gap << " degrees";
    }
  }
  EXPECT_GE(looks, 1);
}

}  // namespace shipped_presets_test
}  // namespace velquist
