#pragma once
// The fixture of the gauge tests that make a gauge on its own, outside any window or page cell: the
// system channels loaded, the manual frame clock installed for the test, and gauge(config) making a gauge
// of the kind with that configuration, a colour sequence of its own and the fixture's size (none given:
// the gauge keeps its own). Beside it, series(...): one channel's values for a lap, as the gauge tests
// hand them to a gauge, and placed_gauge(...): a gauge made by its kind's name and put in a test window.
#include "channel/analysis_data_source.h"
#include "channel/channel_data.h"
#include "channel/source_ref.h"
#include "channel/system_channels.h"
#include "support/frame_clock.h"
#include "support/ui/render.h"
#include "util/colorsequence.h"
#include "util/json.h"
#include "util/json_node.h"
#include "widgets/gauges/gauge_registry.h"

#include <gtest/gtest.h>

#include <QQuickView>
#include <QSizeF>
#include <QVariantMap>

#include <memory>
#include <string>
#include <utility>

namespace velquist::test {

// What a series carries beside its channel, lap and values; what is not given keeps the default of a
// channel's data (no range, no precision, no units, no source name).
struct SeriesLook {
  double min = 0;
  double max = 0;
  int precision = 0;
  std::string units{};
  std::string name{};  // the source's display name (a session's name)
};

// One channel's values for a lap, with the range, precision, units and source name of `look`.
inline std::shared_ptr<ChannelData> series(std::string channel, const SourceRef& lap, ChannelValues values,
                                           SeriesLook look = {}) {
  auto d = std::make_shared<ChannelData>();
  d->channel = std::move(channel);
  d->values = std::move(values);
  d->min = look.min;
  d->max = look.max;
  d->precision = look.precision;
  d->units = std::move(look.units);
  d->name = std::move(look.name);
  d->source = std::make_shared<SourceRef>(lap);
  return d;
}

// The results of one channel, as a cell hands them to its gauge.
inline ChannelResults one(const char* channel, std::shared_ptr<ChannelData> d) {
  ChannelResults r;
  r.set(channel, std::move(d));
  return r;
}

// A gauge of the kind made as a page cell makes it (its look built by the factory), placed in the
// fixture's window, which owns it; null when the kind is not of that class.
template <class Gauge>
Gauge* placed_gauge(QmlFixture& f, const std::string& type, const QVariantMap& properties = {}) {
  std::unique_ptr<BaseGauge> made = gauge_factory_create(type, f.view()->engine(), properties);
  auto* g = dynamic_cast<Gauge*>(made.get());
  if (!g) return nullptr;
  g->setParentItem(f.root());
  g->setParent(f.root());
  made.release();
  return g;
}

// A gauge configuration holding only the given look.
inline Json styled(Json visual) { return Json{{"Settings", Json{{"visual_settings", std::move(visual)}}}}; }

template <class Gauge>
class BareGaugeTest : public ::testing::Test {
 protected:
  explicit BareGaugeTest(QSizeF size = QSizeF()) : size_(size) {}
  void SetUp() override { SystemChannels::get_instance(); }

  std::unique_ptr<Gauge> gauge(const Json& config) {
    auto g = std::make_unique<Gauge>();
    g->set_gauge_config(JsonNode(config));
    g->set_color_sequence(std::make_shared<ColorSequence>());
    if (size_.isValid()) g->setSize(size_);
    return g;
  }

  ScopedFrameClock clock;

 private:
  QSizeF size_;
};

}  // namespace velquist::test
