#pragma once
// The contents of the "Customize Channel" dialog: the whole channel editor (name, units, precision,
// minimum, maximum) and the name-only editor. Both change the channel configuration in place as the
// user types; ChannelEditor.qml and ChannelNameEditor.qml draw them. GUI thread only.
#include "config/base_channel.h"
#include "util/frame_clock.h"
#include "widgets/channels/channel_name_selector_view.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velquist {

// The step of the minimum and maximum fields for a range and precision: a hundredth of the range,
// rounded down to 1000, 100 or 10 from those sizes on; 0, or a fraction while no decimals are shown,
// becomes 1.
double channel_editor_step(double min, double max, int precision);

class ChannelEditorModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString name READ name NOTIFY filled)
  Q_PROPERTY(QString units READ units NOTIFY units_changed)
  Q_PROPERTY(int precision READ precision NOTIFY precision_changed)
  Q_PROPERTY(double min_value READ min_value NOTIFY min_value_changed)
  Q_PROPERTY(double max_value READ max_value NOTIFY max_value_changed)
  Q_PROPERTY(double step_value READ step_value NOTIFY step_value_changed)
  // false for a system channel, whose name the user may not change.
  Q_PROPERTY(bool name_enabled READ name_enabled NOTIFY filled)
  Q_PROPERTY(bool has_channel READ has_channel NOTIFY filled)

 public:
  static constexpr int NAME_MAX_LENGTH = 11;
  static constexpr int UNITS_MAX_LENGTH = 7;
  static constexpr int MAX_PRECISION = 7;
  static constexpr double MAX_STEP_DELAY = 0.1;  // s after a maximum is edited until the step follows

  explicit ChannelEditorModel(QObject* parent = nullptr);
  ~ChannelEditorModel() override;

  // The channel edited in place (not owned); the fields are filled on the next frame.
  void set_channel(BaseChannel* channel);
  // QML: edits the channel of a selector.
  Q_INVOKABLE void attach(velquist::ChannelNameSelectorModel* selector);
  BaseChannel* channel() const { return channel_; }

  QString name() const;
  QString units() const { return units_; }
  int precision() const { return precision_; }
  double min_value() const { return min_value_; }
  double max_value() const { return max_value_; }
  double step_value() const { return step_value_; }
  bool name_enabled() const { return channel_ && !channel_->systemChannel; }
  bool has_channel() const { return channel_ != nullptr; }

  // What the name field admits of a text: letters, digits, blanks and underscores.
  static QString filter_name(const QString& text);

  // The user's edits.
  Q_INVOKABLE void set_name(const QString& text);
  // Returns the text as stored (without surrounding blanks), which the field shows.
  Q_INVOKABLE QString set_units(const QString& text);
  Q_INVOKABLE void set_precision(int precision);
  // Return the value as stored (a minimum above the maximum becomes the maximum and the other way round).
  Q_INVOKABLE double set_min(double value);
  Q_INVOKABLE double set_max(double value);

  // Fills the fields from the channel now.
  void fill();

 signals:
  void filled();
  void units_changed();
  void precision_changed();
  void min_value_changed();
  void max_value_changed();
  void step_value_changed();

 private:
  void update_step();

  BaseChannel* channel_ = nullptr;
  QString units_;
  int precision_ = 0;
  double min_value_ = 0;
  double max_value_ = 0;
  double step_value_ = 1;
  ClockEventPtr fill_event_;
  ClockEventPtr step_event_;
};

// The name-only editor: what is typed becomes the channel's name as it stands.
class ChannelNameEditorModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString name READ name NOTIFY channel_changed)

 public:
  static constexpr int NAME_MAX_LENGTH = 100;

  explicit ChannelNameEditorModel(QObject* parent = nullptr) : QObject(parent) {}

  void set_channel(BaseChannel* channel);
  Q_INVOKABLE void attach(velquist::ChannelNameSelectorModel* selector);
  BaseChannel* channel() const { return channel_; }
  QString name() const;
  Q_INVOKABLE void set_name(const QString& text);

 signals:
  void channel_changed();

 private:
  BaseChannel* channel_ = nullptr;
};

}  // namespace velquist
