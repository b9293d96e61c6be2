#pragma once
// The fade, brighten and pulse of the icon buttons: the alpha of fade_color steps by FADE_STEP every
// FADE_INTERVAL towards bright_alpha (brighten) or faded_alpha (fade); brighten() fades back by itself
// FADE_DELAY later; while pulsing the alpha swings between the two. Nothing moves while disabled or while
// its item is not shown (owners bind `shown` to their visibility), so a hidden button asks for no frames.
#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>
#include <memory>

#include "util/frame_clock.h"

namespace velquist {

class FadeableWidget : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor fade_color READ fade_color WRITE set_fade_color NOTIFY fade_colorChanged)
  Q_PROPERTY(double faded_alpha MEMBER faded_alpha_ NOTIFY faded_alphaChanged)
  Q_PROPERTY(double bright_alpha MEMBER bright_alpha_ NOTIFY bright_alphaChanged)
  Q_PROPERTY(bool pulsing READ pulsing WRITE set_pulsing NOTIFY pulsingChanged)
  Q_PROPERTY(double current_alpha READ current_alpha NOTIFY current_alphaChanged)
  Q_PROPERTY(bool disabled READ disabled WRITE set_disabled NOTIFY disabledChanged)
  Q_PROPERTY(bool shown READ shown WRITE set_shown NOTIFY shownChanged)
  Q_PROPERTY(bool brighten_mode READ brighten_mode NOTIFY brighten_modeChanged)

 public:
  static constexpr double FADE_STEP = 0.05;
  static constexpr double FADE_INTERVAL = 0.05;
  static constexpr double FADE_DELAY = 5.0;

  explicit FadeableWidget(QObject* parent = nullptr);
  ~FadeableWidget() override;

  QColor fade_color() const { return fade_color_; }
  void set_fade_color(const QColor& c);
  bool pulsing() const { return pulsing_; }
  void set_pulsing(bool p);
  double current_alpha() const { return current_alpha_; }
  bool disabled() const { return disabled_; }
  void set_disabled(bool d);
  bool shown() const { return shown_; }
  void set_shown(bool s);
  bool brighten_mode() const { return brighten_mode_; }
  double faded_alpha() const { return faded_alpha_; }
  double bright_alpha() const { return bright_alpha_; }

  Q_INVOKABLE void fade();
  Q_INVOKABLE void brighten();

 signals:
  void fade_colorChanged();
  void faded_alphaChanged();
  void bright_alphaChanged();
  void pulsingChanged();
  void current_alphaChanged();
  void disabledChanged();
  void shownChanged();
  void brighten_modeChanged();

 private:
  void step();
  void set_current_alpha(double a);
  void set_brighten_mode(bool b);
  bool moving() const { return !disabled_ && shown_; }

  QColor fade_color_{0, 0, 0, 0};
  double faded_alpha_ = 0.1;
  double bright_alpha_ = 1.0;
  bool pulsing_ = false;
  double current_alpha_ = 0.0;
  bool disabled_ = false;
  bool shown_ = true;
  bool brighten_mode_ = true;
  std::shared_ptr<Trigger> step_trigger_;
  std::shared_ptr<Trigger> fade_back_trigger_;
};

}  // namespace velquist
