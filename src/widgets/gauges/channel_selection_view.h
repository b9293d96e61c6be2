#pragma once
// The channel tabs of the gauge editor: a single-channel picker ("Channel", "X Axis", "Y Axis", "Heat")
// and a multi-channel picker (line and heat charts). They write "channel" into their tab's sub-map and,
// from the cog of a chosen row, open the shared "Customize Channel" dialog for that channel's overrides
// (stored under "overrides") and alert rules. SingleChannelSelectionView.qml and
// MultiChannelSelectionView.qml draw them. GUI thread only.
#include "util/gui_thread.h"
#include "widgets/gauges/gauge_editor_view.h"

#include <QStringList>
#include <QVariantList>

#include <optional>
#include <string>
#include <vector>

namespace velquist {

class BaseChannelGaugeCustomizationView : public BaseGaugeCustomizationView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("a base of the channel pickers")
  // [{index, text, channel, selected}] in the order shown.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
  // The channels of the marked rows. A press changes only these: the rows stay, and so does the place
  // the user scrolled the list to.
  Q_PROPERTY(QStringList selected_channels READ selected_channels NOTIFY selectionChanged)
  // Vertical scroll position of the list (1 at the top, 0 at the bottom).
  Q_PROPERTY(double scroll_y READ scroll_y NOTIFY scroll_yChanged)

 public:
  // Start values of a channel without metadata.
  static constexpr double DEFAULT_MIN = -1000;
  static constexpr double DEFAULT_MAX = 1000;
  static constexpr int DEFAULT_PRECISION = 2;

  explicit BaseChannelGaugeCustomizationView(QQuickItem* parent = nullptr);
  ~BaseChannelGaugeCustomizationView() override;

  const std::optional<ChannelMetaList>& available_channels() const { return available_channels_; }
  void set_available_channels(ChannelMetaList channels);
  // The first ChannelMeta of that name among the available channels.
  std::optional<ChannelMeta> _get_channel_metadata(const std::string& name) const;

  struct Row {
    int index;
    std::string channel;
    bool selected;
  };
  const std::vector<Row>& row_list() const { return rows_; }
  QVariantList rows() const;
  QStringList selected_channels() const;
  double scroll_y() const { return scroll_y_; }

  // A row's check box was pressed.
  Q_INVOKABLE void channel_selected(int index);
  // A selected row's cog: opens the "Customize Channel" dialog for its channel.
  Q_INVOKABLE void channel_customize(int index);
  // What the cog does, by channel name.
  void customize_channel(const std::string& channel);

 signals:
  void rowsChanged();
  void selectionChanged();
  void scroll_yChanged();

 protected:
  virtual bool is_selected(const std::string& channel) const = 0;
  virtual void press(int index) = 0;
  // Rebuilds the rows from the available channels and scrolls to the first marked one.
  void fill();
  // Marks the rows anew after a press.
  void redraw();
  std::vector<Row> rows_;

 private:
  std::optional<ChannelMetaList> available_channels_;
  double scroll_y_ = 1.0;
  Lifeline lifeline_;
};

class SingleChannelSelectionView : public BaseChannelGaugeCustomizationView {
  Q_OBJECT
  QML_NAMED_ELEMENT(SingleChannelSelectionViewBase)

 public:
  explicit SingleChannelSelectionView(QQuickItem* parent = nullptr) : BaseChannelGaugeCustomizationView(parent) {}
  // The tab's "channel" (a list left by a multi-channel type becomes its first name), or none.
  std::optional<std::string> current_channel() const;

 protected:
  void on_gauge_config() override;
  bool is_selected(const std::string& channel) const override;
  void press(int index) override;
};

class MultiChannelSelectionView : public BaseChannelGaugeCustomizationView {
  Q_OBJECT
  QML_NAMED_ELEMENT(MultiChannelSelectionViewBase)

 public:
  explicit MultiChannelSelectionView(QQuickItem* parent = nullptr) : BaseChannelGaugeCustomizationView(parent) {}
  const std::vector<std::string>& current_channels() const { return current_channels_; }

 protected:
  void on_gauge_config() override;
  bool is_selected(const std::string& channel) const override;
  void press(int index) override;

 private:
  std::vector<std::string> current_channels_;
};

}  // namespace velquist
