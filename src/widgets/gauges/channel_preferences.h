#pragma once
// The "Customize Channel" dialog: the "Gauge Overrides" tab (range, precision and colour of one channel
// in one gauge) and the "Alerts" tab (the channel's alert rules, shared by every gauge). It is expensive
// to build, so it is built once per process and kept in the widget cache under "qrx_uix.popups" /
// "alerts_editor_popup"; every customisation re-initialises the override tab and re-targets the alerts
// tab. CustomizeChannelDialog.qml draws it. GUI thread only.
#include "alerts/alert_rule.h"
#include "widgets/alerts/alert_rules_editor.h"
#include "util/color.h"
#include "util/frame_clock.h"
#include "util/json.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QQmlEngine;

namespace velquist {

// The "Gauge Overrides" tab.
class ChannelOverrideEditor : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the Customize Channel dialog")
  // Each value tells its own change only, so an edit refills only the field whose value it changed.
  Q_PROPERTY(double min_value READ min_value NOTIFY min_valueChanged)
  Q_PROPERTY(double max_value READ max_value NOTIFY max_valueChanged)
  Q_PROPERTY(int precision READ precision NOTIFY precisionChanged)
  Q_PROPERTY(bool autoselect_color READ autoselect_color NOTIFY colorChanged)
  Q_PROPERTY(QVariantList base_color READ qml_base_color NOTIFY colorChanged)
  Q_PROPERTY(double step_value READ step_value NOTIFY step_valueChanged)
  Q_PROPERTY(bool enable_color READ enable_color WRITE set_enable_color NOTIFY sectionsChanged)
  Q_PROPERTY(bool enable_precision READ enable_precision WRITE set_enable_precision NOTIFY sectionsChanged)
  // "vertical" in a window at most 420 dp wide, else "horizontal".
  Q_PROPERTY(QString orientation READ orientation NOTIFY orientationChanged)

 public:
  static constexpr double VERTICAL_MAX_WIDTH_DP = 420;

  explicit ChannelOverrideEditor(QObject* parent = nullptr) : QObject(parent) {}

  // Adopts map as the working override map, filling its missing keys from the arguments.
  void initialize(double minimum, double maximum, int precision, Json map);
  const Json& config() const { return config_; }
  bool initialized() const { return initialized_; }

  double min_value() const { return min_; }
  double max_value() const { return max_; }
  int precision() const { return precision_; }
  bool autoselect_color() const { return autoselect_; }
  Rgba base_color() const { return base_color_; }
  double step_value() const { return step_; }
  bool enable_color() const { return enable_color_; }
  void set_enable_color(bool v);
  bool enable_precision() const { return enable_precision_; }
  void set_enable_precision(bool v);
  QString orientation() const { return orientation_; }
  // The window's width in dp decides the orientation.
  Q_INVOKABLE void set_window_width_dp(double width);

  // Edits from the fields; ignored before the first initialize.
  Q_INVOKABLE void edit_min_value(double v);
  Q_INVOKABLE void edit_max_value(double v);
  Q_INVOKABLE void edit_precision(int v);
  Q_INVOKABLE void edit_autoselect_color(bool on);
  Q_INVOKABLE void edit_base_color(const QVariantList& rgba);
  // "Restore defaults".
  Q_INVOKABLE void restore_defaults();

  std::function<void()> use_defaults_callback;

  // The step of the range fields for a range and precision.
  static double compute_step(double minimum, double maximum, int precision);

 signals:
  // The minimum, maximum or precision changed by an edit.
  void override_values_updated();
  void min_valueChanged();
  void max_valueChanged();
  void precisionChanged();
  void step_valueChanged();
  // Every value shown afresh (initialize): the fields show them, whatever they held.
  void filled();
  void colorChanged();
  void sectionsChanged();
  void orientationChanged();

 private:
  QVariantList qml_base_color() const;
  void show_values();
  // Each changes its value, telling it when it changed.
  void set_min(double v);
  void set_max(double v);
  void set_precision(int v);
  void update_step();

  Json config_ = Json::object();
  bool initialized_ = false;
  double min_ = -1000;
  double max_ = 1000;
  int precision_ = 1;
  bool autoselect_ = true;
  Rgba base_color_{1, 1, 1, 1};
  double step_ = 1;
  bool enable_color_ = true;
  bool enable_precision_ = true;
  QString orientation_ = QStringLiteral("horizontal");
};

// The dialog and its two tabs, kept for the life of the process.
class CustomizeChannelDialog : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("built by build_alerts_editor_popup")
  Q_PROPERTY(velquist::ChannelOverrideEditor* override_tab READ override_tab CONSTANT)
  Q_PROPERTY(velquist::AlertRulesViewModel* alerts_tab READ alerts_tab CONSTANT)
  Q_PROPERTY(int current_tab READ current_tab WRITE set_current_tab NOTIFY current_tabChanged)
  Q_PROPERTY(bool is_open READ is_open NOTIFY is_openChanged)

 public:
  static constexpr const char* CACHE_KEY = "alerts_editor_popup";
  static constexpr const char* TITLE = "Customize Channel";
  static constexpr double RESET_DELAY = 0.5;

  explicit CustomizeChannelDialog(QObject* parent = nullptr);
  ~CustomizeChannelDialog() override;

  // The cached dialog, or null before build_alerts_editor_popup.
  static CustomizeChannelDialog* cached();

  ChannelOverrideEditor* override_tab() const { return override_tab_; }
  // The "Alerts" tab: the alert rule editor over a copy of the channel's rules (stored whole on SAVE).
  AlertRulesViewModel* alerts_tab() const { return alerts_tab_; }
  // The drawn dialog (a ResponsiveDialog), or null when built without an engine.
  QObject* dialog() const { return dialog_; }
  int current_tab() const { return current_tab_; }
  void set_current_tab(int index);
  bool is_open() const { return open_; }

  // What SAVE runs (the picker sets it at every opening).
  std::function<void()> popup_save_callback = [] {};

  void open();
  // SAVE.
  Q_INVOKABLE void do_save_callback();
  // CANCEL, and what SAVE ends with.
  Q_INVOKABLE void dismiss();

 signals:
  void current_tabChanged();
  void is_openChanged();

 private:
  friend void build_alerts_editor_popup(QQmlEngine* engine);
  void reset();
  ChannelOverrideEditor* override_tab_;
  AlertRulesViewModel* alerts_tab_;
  QPointer<QObject> dialog_;
  int current_tab_ = 0;
  bool open_ = false;
  ClockEventPtr reset_event_;
};

// Builds the dialog once per process and keeps it in the widget cache. Without an engine the dialog's
// logic is built without its drawing (tests).
void build_alerts_editor_popup(QQmlEngine* engine = nullptr);

}  // namespace velquist
