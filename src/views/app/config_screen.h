#pragma once
// Joins the configuration screen to the application: hands the screen's logic the application's
// objects, binds its events (read, write, opened file, preference change, screen switch, login request)
// to the application's handlers, and adds it to the configuration listeners.
class QQuickItem;

namespace velquist {

class ConfigViewModel;
class VelquistApp;

// `screen` is an instance of ConfigView.qml; returns its logic (null when it has none).
ConfigViewModel* wire_config_screen(QQuickItem* screen, VelquistApp& app);

}  // namespace velquist
