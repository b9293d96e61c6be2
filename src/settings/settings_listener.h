#pragma once
// The base through which the dashboard tells its widgets that the user changed preferences. A widget
// class (a QObject) inherits it and names it in Q_INTERFACES so that a search of the widget tree by
// class (widgetFindClass<SettingsListener>) finds it.
#include <QObject>

namespace velquist {

class VelquistUserPrefs;

class SettingsListener {
 public:
  virtual ~SettingsListener() = default;
  // Called on the GUI thread after the preferences dialog closed; does nothing by default.
  virtual void user_preferences_updated(VelquistUserPrefs& user_prefs) { (void)user_prefs; }
};

}  // namespace velquist

#define VelquistSettingsListener_iid "org.velquist.SettingsListener"
Q_DECLARE_INTERFACE(velquist::SettingsListener, VelquistSettingsListener_iid)
