#pragma once
// The raw channels gauge (type "Raw Channels"): every channel of each lap with its value at the current
// data index, one column per lap. Its preset channel "*" makes the host request every channel of each
// lap. The look is RawChannelsGauge.qml / RawChannelsElement.qml / RawChannelItem.qml; the logic is here.
#include "widgets/gauges/base_gauge.h"

#include <QAbstractListModel>
#include <QPointer>

#include <unordered_map>

namespace velquist {

// The rows of one column: channel name and the value text at the data index.
class RawItemsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("rows of a raw channels column")

 public:
  enum Role { TitleRole = Qt::UserRole + 1, ValueRole };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(titles_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Replaces every row (rows get new delegates).
  void reset(const QStringList& titles);
  // Sets one row's value text; only its delegate's text changes.
  void set_value(int row, const QString& value);
  QString title(int row) const { return titles_.value(row); }
  QString value(int row) const { return values_.value(row); }

 private:
  QStringList titles_;
  QStringList values_;
};

// One lap's column.
class RawChannelsElement : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(RawChannelsElementBase)
  Q_PROPERTY(QString title READ title WRITE set_title NOTIFY titleChanged)
  // null until the gauge decides; true hides the title.
  Q_PROPERTY(QVariant simple_view READ qml_simple_view NOTIFY simple_viewChanged)
  Q_PROPERTY(QColor color MEMBER color_ NOTIFY colorChanged)
  Q_PROPERTY(QColor label_color MEMBER label_color_ NOTIFY label_colorChanged)
  Q_PROPERTY(QString value_align MEMBER value_align_ NOTIFY value_alignChanged)
  Q_PROPERTY(RawItemsModel* items READ items CONSTANT)

 public:
  struct ChannelInfo {
    std::shared_ptr<ChannelData> data;
    GaugeOverrides overrides;
    ValueFormatter formatter;
  };
  static constexpr double REBUILD_DELAY = 0.25;
  static inline const QString NO_DATA = QStringLiteral("No data");

  explicit RawChannelsElement(QQuickItem* parent = nullptr);
  ~RawChannelsElement() override;

  const std::vector<ChannelInfo>& channel_info_items() const { return channel_info_items_; }
  // Schedules the item rebuild (0.25 s, re-armed by each change).
  void set_channel_info_items(std::vector<ChannelInfo> items);
  std::optional<bool> simple_view() const { return simple_view_; }
  void set_simple_view(std::optional<bool> simple);
  QString title() const { return title_; }
  void set_title(const QString& title);
  void set_value_align(const QString& align);

  // Each item shows its channel's formatted value at index; "No data" past the end of that channel.
  void update_data_index(long long index);
  // The text one channel shows at an index.
  static QString value_text(const ChannelInfo& info, long long index);

  RawItemsModel* items() { return &items_; }
  // Replaces the items now (what the trigger runs).
  void rebuild_items();

 signals:
  void titleChanged();
  void simple_viewChanged();
  void colorChanged();
  void label_colorChanged();
  void value_alignChanged();

 private:
  QVariant qml_simple_view() const { return simple_view_ ? QVariant(*simple_view_) : QVariant(); }

  std::vector<ChannelInfo> channel_info_items_;
  RawItemsModel items_;
  std::optional<bool> simple_view_;
  QString title_;
  QColor color_ = QColor::fromRgbF(1, 1, 1, 0.5);
  QColor label_color_ = Qt::white;
  QString value_align_ = QStringLiteral("center");
  std::optional<long long> index_;
  std::shared_ptr<Trigger> rebuild_trigger_;
};

class RawChannelsGauge : public BaseGauge {
  Q_OBJECT
  QML_NAMED_ELEMENT(RawChannelsGaugeBase)
  Q_PROPERTY(QString warning_message READ warning_message NOTIFY warning_messageChanged)
  Q_PROPERTY(QString value_align READ value_align WRITE set_value_align NOTIFY value_alignChanged)
  Q_PROPERTY(QColor label_color MEMBER label_color_ NOTIFY label_colorChanged)
  // Where the columns go (the look's row); the gauge itself when unset.
  Q_PROPERTY(QQuickItem* element_container READ element_container WRITE set_element_container NOTIFY
                 element_containerChanged)
  // The room the columns leave for the host's controls over the gauge (see place_clear_of_covers).
  Q_PROPERTY(double clear_left READ clear_left NOTIFY clear_marginsChanged)
  Q_PROPERTY(double clear_right READ clear_right NOTIFY clear_marginsChanged)
  Q_PROPERTY(double clear_top READ clear_top NOTIFY clear_marginsChanged)

 public:
  static inline const QString NO_DATA_WARNING = QStringLiteral("No Data");

  explicit RawChannelsGauge(QQuickItem* parent = nullptr);
  ~RawChannelsGauge() override;

  QString warning_message() const { return warning_message_; }
  QString value_align() const { return value_align_; }
  void set_value_align(const QString& align);
  QQuickItem* element_container() const { return element_container_; }
  void set_element_container(QQuickItem* container);

  void add_results(const std::vector<std::string>& channels, const ChannelResults& results) override;
  void remove_channel(const std::string& channel, const SourceRef& source_ref) override;
  void refresh_view() override;
  void update_data_index(const SourceRef& source_ref, long long index) override;
  // The gauge fills its cell and keeps its rows clear of the controls over it: a list placed in the part
  // the controls leave free is moved as a page that scrolls moves them, which would carry its rows out of
  // the user's reach.
  bool keeps_clear_of_covers() const override { return true; }
  double clear_left() const { return clear_left_; }
  double clear_right() const { return clear_right_; }
  double clear_top() const { return clear_top_; }

  // The columns in lap order, and the column of a lap (null when it has none).
  const std::vector<RawChannelsElement*>& elements() const { return elements_; }
  RawChannelsElement* element(const SourceRef& lap) const;
  // Channel -> its series, one per lap in the order received.
  const OrderedMap<std::string, std::vector<std::shared_ptr<ChannelData>>>& gauge_data() const { return gauge_data_; }

 protected:
  // A gauge built from its look shows one empty column until data arrives.
  void componentComplete() override;
  void on_covered_areas() override { place_clear_of_covers(); }
  void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;

 signals:
  void warning_messageChanged();
  void value_alignChanged();
  void label_colorChanged();
  void element_containerChanged();
  void clear_marginsChanged();

 private:
  void set_warning_message(const QString& text);
  // Sets the room each covered area takes from the columns, the least the rows give up: a strip at the
  // side it lies nearer, its own width in from that side, the whole height down, so the rows never pass
  // under it however far the list or the page scrolls; or, for one at the gauge's top edge (the cell's
  // gear), a band as deep as it across the top.
  void place_clear_of_covers();
  RawChannelsElement* make_element();
  void clear_elements();

  OrderedMap<std::string, std::vector<std::shared_ptr<ChannelData>>> gauge_data_;
  std::vector<RawChannelsElement*> elements_;
  std::unordered_map<SourceRef, RawChannelsElement*> lap_elements_;
  // The last index shown per lap, so that rebuilt columns show it at once.
  std::unordered_map<SourceRef, long long> indexes_;
  QString warning_message_;
  QString value_align_ = QStringLiteral("center");
  QColor label_color_ = Qt::white;
  QPointer<QQuickItem> element_container_;
  double clear_left_ = 0;
  double clear_right_ = 0;
  double clear_top_ = 0;
};

}  // namespace velquist
