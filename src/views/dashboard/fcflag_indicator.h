#pragma once
// The race-control flag overlay of the dashboard: reads the live 'FCFlag' channel like a page reads its
// laps, and on each change of flag colours a wide border and the background, names the flag at the top and
// flashes; the background fades 10 s and the border and text 20 s after they were last pushed back.
// FullCourseFlagIndicator.qml draws it. All timing runs on the frame clock. GUI thread only.
#include "channel/channel_data.h"
#include "channel/source_ref.h"
#include "channel/analysis_data_source.h"
#include "util/clock_animation.h"
#include "util/color.h"
#include "util/frame_clock.h"
#include "util/gui_thread.h"

#include <QColor>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace velquist {

struct RaceFlagStates {
  static constexpr int FLAG_ID_UNKNOWN = 0;
  static constexpr int FLAG_ID_GREEN = 1;
  static constexpr int FLAG_ID_YELLOW = 2;
  static constexpr int FLAG_ID_RED = 3;
  static constexpr int FLAG_ID_FINISH = 4;
};

class FullCourseFlagIndicator : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(FullCourseFlagIndicatorBase)
  Q_PROPERTY(int flag_status READ flag_status NOTIFY flag_statusChanged)
  Q_PROPERTY(QColor flag_color READ qml_flag_color NOTIFY flag_colorChanged)
  Q_PROPERTY(QColor bg_flag_color READ qml_bg_flag_color NOTIFY bg_flag_colorChanged)
  Q_PROPERTY(bool border_flash_on READ border_flash_on NOTIFY border_flash_onChanged)
  Q_PROPERTY(bool bg_flash_on READ bg_flash_on NOTIFY bg_flash_onChanged)
  Q_PROPERTY(QString flag_message READ flag_message NOTIFY flag_messageChanged)

 public:
  static constexpr const char* FCFLAG_CHANNEL = "FCFlag";
  static constexpr double BORDER_FADE_DELAY = 20.0;
  static constexpr double BG_FADE_DELAY = 10.0;
  static constexpr double FADE_DURATION = 1.0;
  static constexpr double FLASH_INTERVAL = 0.25;
  static constexpr int FLASH_TOGGLES = 20;
  static constexpr Rgba GREEN{0, 1, 0, 0.5};
  static constexpr Rgba YELLOW{1, 1, 0, 0.5};
  static constexpr Rgba RED{1, 0, 0, 0.5};
  static constexpr Rgba NONE{0, 0, 0, 0};

  explicit FullCourseFlagIndicator(QQuickItem* parent = nullptr);
  ~FullCourseFlagIndicator() override;

  // The dashboard view, which answers the channel request.
  AnalysisDataSource* datastore = nullptr;

  // ---- the page-like operations of the dashboard ----
  void add_lap(const SourceRef& lap);
  void remove_lap(const SourceRef&) {}
  void update_data(const SourceRef&, std::size_t, std::size_t) {}
  // Takes the newest value of the channel, whatever the index.
  void update_index_mark(const SourceRef& lap, std::optional<long long> index);

  int flag_status() const { return flag_status_; }
  const Rgba& flag_color() const { return flag_color_; }
  const Rgba& bg_flag_color() const { return bg_flag_color_; }
  bool border_flash_on() const { return border_flash_on_; }
  bool bg_flash_on() const { return bg_flash_on_; }
  QString flag_message() const { return flag_message_; }
  const std::shared_ptr<ChannelData>& fcflag_data() const { return fcflag_data_; }
  // A flag value as a code: whole numbers of finite values, else 0.
  static int flag_code(double value);

 signals:
  void flag_statusChanged();
  void flag_colorChanged();
  void bg_flag_colorChanged();
  void border_flash_onChanged();
  void bg_flash_onChanged();
  void flag_messageChanged();

 private:
  QColor qml_flag_color() const { return to_qcolor(flag_color_); }
  QColor qml_bg_flag_color() const { return to_qcolor(bg_flag_color_); }
  static QColor to_qcolor(const Rgba& c) { return QColor::fromRgbF(c[0], c[1], c[2], c[3]); }
  void on_flag_status(int flag);
  void apply_sample_rule(int flag);
  void trigger_flash();
  void toggle_flash();
  void set_flag_color(const Rgba& c, bool from_fade = false);
  void set_bg_flag_color(const Rgba& c, bool from_fade = false);
  void set_border_flash_on(bool on);
  void set_bg_flash_on(bool on);
  void set_flag_message(const QString& m);
  void fade_border();
  void fade_background();
  void retrigger(ClockEventPtr& timer, double delay, void (FullCourseFlagIndicator::*fade)());

  int flag_status_ = 0;
  Rgba flag_color_ = NONE;
  Rgba bg_flag_color_ = NONE;
  bool border_flash_on_ = false;
  bool bg_flash_on_ = false;
  QString flag_message_;
  std::shared_ptr<ChannelData> fcflag_data_;
  ClockEventPtr border_fade_timer_, bg_fade_timer_, flash_event_;
  ClockAnimation border_fade_, bg_fade_;
  int flash_count_ = 0;
  Lifeline lifeline_;
};

}  // namespace velquist
