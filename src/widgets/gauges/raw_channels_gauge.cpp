/*
 * Shows channel values as text at the current data index, with one column per lap and one row per
 * channel. Results collect in gauge_data_ by channel; refresh_view regroups them by lap, throws
 * away the old columns and builds new ones. Each column fills its row model after a short delay,
 * so titles arrive later than the call that sets them. Index updates are remembered both per lap
 * in the gauge and in the column itself, which lets rebuilt columns and rows show the current
 * sample again.
 */
#include "widgets/gauges/raw_channels_gauge.h"

#include "util/log.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <algorithm>
#include <exception>
#include <limits>

namespace velquist {

// ---- RawItemsModel ----

QVariant RawItemsModel::data(const QModelIndex& index, int role) const {
  // Checking against titles_ also covers values_, because reset gives both lists the same length.
  if (!index.isValid() || index.row() < 0 || index.row() >= titles_.size()) return {};
  if (role == TitleRole) return titles_[index.row()];
  if (role == ValueRole) return values_[index.row()];
  return {};
}

QHash<int, QByteArray> RawItemsModel::roleNames() const { return {{TitleRole, "title"}, {ValueRole, "value"}}; }

// Values start blank after a reset, so the caller has to write them again; rebuild_items does this
// by replaying the last index.
void RawItemsModel::reset(const QStringList& titles) {
  beginResetModel();
  titles_ = titles;
  values_ = QStringList();
  for (qsizetype i = 0; i < titles_.size(); ++i) values_.append(QString());
  endResetModel();
}

void RawItemsModel::set_value(int row, const QString& value) {
  // An unchanged text returns before dataChanged, so moving through equal samples causes no view
  // updates.
  if (row < 0 || row >= values_.size() || values_[row] == value) return;
  values_[row] = value;
  const QModelIndex i = index(row);
  emit dataChanged(i, i, {ValueRole});
}

// ---- RawChannelsElement ----

RawChannelsElement::RawChannelsElement(QQuickItem* parent) : QQuickItem(parent) {}

RawChannelsElement::~RawChannelsElement() {
  // The trigger's callback captures this, so it must not fire once the column is gone.
  if (rebuild_trigger_) rebuild_trigger_->cancel();
}

void RawChannelsElement::set_channel_info_items(std::vector<ChannelInfo> items) {
  channel_info_items_ = std::move(items);
  if (!rebuild_trigger_) {
    rebuild_trigger_ = frame_clock().create_trigger([this](double) { rebuild_items(); }, REBUILD_DELAY);
  }
  // Cancelling and arming again on each call lets several quick changes end in one rebuild, which
  // reads the newest items.
  rebuild_trigger_->cancel();
  rebuild_trigger_->arm();
}

void RawChannelsElement::rebuild_items() {
  QStringList titles;
  for (const auto& info : channel_info_items_) {
    titles.append(info.data ? QString::fromStdString(info.data->channel.value_or("")) : QString());
  }
  items_.reset(titles);
  // The reset blanked all values; without this replay the rows would stay empty until the next
  // index change.
  if (index_) update_data_index(*index_);
}

void RawChannelsElement::set_simple_view(std::optional<bool> simple) {
  if (simple == simple_view_) return;
  simple_view_ = simple;
  emit simple_viewChanged();
}

void RawChannelsElement::set_title(const QString& title) {
  if (title == title_) return;
  title_ = title;
  emit titleChanged();
}

void RawChannelsElement::set_value_align(const QString& align) {
  if (align == value_align_) return;
  value_align_ = align;
  emit value_alignChanged();
}

QString RawChannelsElement::value_text(const ChannelInfo& info, long long index) {
  // No sample of the lap at the cursor's time.
  if (index == NO_SAMPLE_INDEX) {
    return info.formatter ? info.formatter(std::nullopt) : fixed_point_formatter(info.overrides.precision)(std::nullopt);
  }
  // With 3 samples, indexes 0 to 2 are read and 3 gives NO_DATA. An entry without values, such as
  // the placeholders made by add_results, ends here too.
  if (!info.data || !info.data->values || index < 0 ||
      static_cast<unsigned long long>(index) >= info.data->values->size()) {
    return NO_DATA;
  }
  // A sample inside the range can still be empty; the formatter decides how that looks.
  const std::optional<double> v = (*info.data->values)[static_cast<std::size_t>(index)];
  return info.formatter ? info.formatter(v) : fixed_point_formatter(info.overrides.precision)(v);
}

void RawChannelsElement::update_data_index(long long index) {
  // Stored before the row check, so an index that arrives while a rebuild is pending is not lost:
  // rebuild_items applies it.
  index_ = index;
  if (items_.rowCount() != static_cast<int>(channel_info_items_.size())) {
    // The rows follow the channels only after the pending rebuild.
    if (!rebuild_trigger_ || !rebuild_trigger_->is_armed()) {
      vlog::error("RawChannelsElement: 'raw_items' does not match 'channel_info_items'");
    }
    return;
  }
  for (std::size_t i = 0; i < channel_info_items_.size(); ++i) {
    // Caught per row, so one failing formatter does not keep the rows after it from updating.
    try {
      items_.set_value(static_cast<int>(i), value_text(channel_info_items_[i], index));
    } catch (const std::exception& e) {
      vlog::error("RawChannelsElement: unexpected error: {}", e.what());
    }
  }
}

// ---- RawChannelsGauge ----

RawChannelsGauge::RawChannelsGauge(QQuickItem* parent) : BaseGauge(parent) {}

RawChannelsGauge::~RawChannelsGauge() = default;

void RawChannelsGauge::componentComplete() {
  BaseGauge::componentComplete();
  // With no columns built yet, refresh_view gives the gauge at least one blank column.
  if (elements_.empty()) refresh_view();
}

void RawChannelsGauge::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
  BaseGauge::geometryChange(new_geometry, old_geometry);
  if (new_geometry.size() != old_geometry.size()) place_clear_of_covers();
}

// Finds the margins that keep the content off the covered areas. Each cover is judged alone
// against the full gauge, goes to the side where clearing it costs the least area, and the largest
// margin per side wins.
void RawChannelsGauge::place_clear_of_covers() {
  const double w = width(), h = height();
  double left = 0, right = 0, top = 0;
  for (const QRectF& area : covered_areas()) {
    const QRectF r = area.intersected(QRectF(0, 0, w, h));
    if (r.isEmpty()) continue;
    // In a 400 by 300 gauge, a 100 by 20 cover in the top left corner costs 30000 from the left,
    // 120000 from the right and 8000 from the top, so top becomes 20.
    const double by_left = r.right() * h, by_right = (w - r.left()) * h;
    // A cover that does not touch the top edge, within half a pixel, gets an infinite cost here
    // and is cleared sideways.
    const double by_top = r.top() <= 0.5 ? r.bottom() * w : std::numeric_limits<double>::infinity();
    if (by_top < std::min(by_left, by_right)) {
      top = std::max(top, r.bottom());
    } else if (by_left <= by_right) {
      left = std::max(left, r.right());
    } else {
      right = std::max(right, w - r.left());
    }
  }
  if (left == clear_left_ && right == clear_right_ && top == clear_top_) return;
  clear_left_ = left;
  clear_right_ = right;
  clear_top_ = top;
  emit clear_marginsChanged();
}

void RawChannelsGauge::set_warning_message(const QString& text) {
  if (text == warning_message_) return;
  warning_message_ = text;
  emit warning_messageChanged();
}

void RawChannelsGauge::set_value_align(const QString& align) {
  if (align == value_align_) return;
  value_align_ = align;
  emit value_alignChanged();
  // make_element hands the alignment to a column when it is built, so the columns are rebuilt to
  // take the new one.
  refresh_view();
}

void RawChannelsGauge::set_element_container(QQuickItem* container) {
  if (container == element_container_) return;
  // Existing columns keep their parent; the new container is used from the next make_element on.
  element_container_ = container;
  emit element_containerChanged();
}

void RawChannelsGauge::add_results(const std::vector<std::string>& channels, const ChannelResults& results) {
  // The lap these results belong to, and its session's name.
  const ChannelData* any = nullptr;
  for (const auto& [name, data] : results) {
    if (data && source_ref_of(*data)) {
      any = data.get();
      break;
    }
  }
  bool added = false;
  for (const auto& channel : channels) {
    // Creates the channel's list even when no result is found, which fixes its place in the row
    // order.
    auto& list = gauge_data_[channel];
    const std::shared_ptr<ChannelData>* found = results.find(channel);
    if (found && *found) {
      const SourceRef* lap = source_ref_of(**found);
      // Real data takes the place of the lap's "No data" entry.
      auto placeholder = std::find_if(list.begin(), list.end(), [&](const auto& d) {
        const SourceRef* l = source_ref_of(*d);
        return lap && l && *l == *lap && !d->values;
      });
      if (placeholder != list.end()) list.erase(placeholder);
      append_channel_data(list, *found);
      added = true;
      continue;
    }
    // A channel this lap lacks shows "No data" in the lap's column; the lap's other channels go on.
    if (!any) continue;
    const SourceRef lap = *source_ref_of(*any);
    // Real data and an earlier placeholder both count, so asking again for a missing channel adds
    // no second row.
    const bool listed = std::any_of(list.begin(), list.end(), [&](const auto& d) {
      const SourceRef* l = source_ref_of(*d);
      return l && *l == lap;
    });
    if (listed) continue;
    // The placeholder carries the lap's source and name but leaves values null, which is how it is
    // recognised and replaced later.
    auto missing = std::make_shared<ChannelData>();
    missing->channel = channel;
    missing->source = any->source;
    missing->name = any->name;
    list.push_back(std::move(missing));
  }
  // Placeholders recorded above stay in gauge_data_ and appear with the next refresh.
  if (!added) {
    set_warning_message(NO_DATA_WARNING);
    return;
  }
  set_warning_message(QString());
  schedule_refresh_view();
}

void RawChannelsGauge::remove_channel(const std::string& channel, const SourceRef& source_ref) {
  auto* list = gauge_data_.find(channel);
  if (!list) return;
  erase_lap_data(*list, source_ref);
  schedule_refresh_view();
}

RawChannelsElement* RawChannelsGauge::element(const SourceRef& lap) const {
  auto it = lap_elements_.find(lap);
  return it == lap_elements_.end() ? nullptr : it->second;
}

RawChannelsElement* RawChannelsGauge::make_element() {
  // Without a container the gauge itself holds the columns.
  QQuickItem* container = element_container_ ? element_container_.data() : this;
  RawChannelsElement* element = nullptr;
  if (QQmlEngine* engine = qmlEngine(this)) {
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Velquist/src/widgets/gauges/RawChannelsElement.qml")));
    QObject* obj = component.create(qmlContext(this));
    element = qobject_cast<RawChannelsElement*>(obj);
    if (!element) {
      vlog::error("RawChannelsGauge: cannot build a column: {}", component.errorString().toStdString());
      delete obj;
    }
  }
  // With no QML engine, or after a failed load, a plain element is used, so callers always get a
  // column.
  if (!element) element = new RawChannelsElement();
  // The QObject parent owns the column, while the item parent places it in the scene; both are
  // needed.
  element->setParent(container);
  element->setParentItem(container);
  element->set_value_align(value_align_);
  element->setProperty("label_color", label_color_);
  elements_.push_back(element);
  return element;
}

void RawChannelsGauge::clear_elements() {
  for (RawChannelsElement* e : elements_) {
    // Detaching takes the old column out of the scene at once, while its deletion waits for the
    // event loop.
    e->setParentItem(nullptr);
    e->deleteLater();
  }
  elements_.clear();
  lap_elements_.clear();
}

void RawChannelsGauge::refresh_view() {
  clear_elements();
  // Laps in the order first met, walking the channels in the order they were added.
  std::vector<SourceRef> laps;
  // This map has no useful order, so laps keeps it: channel A with laps 3 and 5, then B with 5 and
  // 7, gives columns 3, 5, 7.
  std::unordered_map<SourceRef, std::vector<std::shared_ptr<ChannelData>>> by_lap;
  bool any_channel = false;
  for (const auto& [channel, list] : gauge_data_) {
    for (const auto& data : list) {
      const SourceRef* lap = source_ref_of(*data);
      if (!lap) continue;
      any_channel = true;
      auto [it, inserted] = by_lap.try_emplace(*lap);
      if (inserted) laps.push_back(*lap);
      it->second.push_back(data);
    }
  }
  if (!any_channel) {
    // This blank column belongs to no lap and is not entered in lap_elements_, so index updates do
    // not reach it.
    make_element();
    return;
  }
  const bool simple = laps.size() == 1;
  for (const SourceRef& lap : laps) {
    std::vector<RawChannelsElement::ChannelInfo> infos;
    for (const auto& data : by_lap[lap]) {
      // No channel tab: the channel's own range and precision apply.
      GaugeOverrides overrides = select_overrides(*data, "Channel");
      ValueFormatter formatter = get_value_formatter(data->channel.value_or(""), overrides.precision);
      infos.push_back({data, overrides, std::move(formatter)});
    }
    RawChannelsElement* element = make_element();
    // Lap 3 with the name Practice gives "3:Practice". The lap's list is never empty here, since
    // its entry is created together with its first item.
    element->set_title(QString::number(lap.lap()) + QLatin1Char(':') + QString::fromStdString(by_lap[lap].back()->name));
    element->set_simple_view(simple);
    element->set_channel_info_items(std::move(infos));
    lap_elements_[lap] = element;
    // The new column has no rows yet, so this call just stores the index until the delayed rebuild
    // applies it.
    if (auto it = indexes_.find(lap); it != indexes_.end()) element->update_data_index(it->second);
  }
}

void RawChannelsGauge::update_data_index(const SourceRef& source_ref, long long index) {
  // Kept even when the lap has no column yet; refresh_view passes it on when it builds one.
  indexes_[source_ref] = index;
  if (RawChannelsElement* e = element(source_ref)) e->update_data_index(index);
}

}  // namespace velquist
