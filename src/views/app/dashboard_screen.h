#pragma once
// Joins the dashboard screen to the application: hands it the application's objects, offers the
// configured channels while no data streams, and adds it to the configuration and track listeners.
class QQuickItem;

namespace velquist {

class DashboardView;
class VelquistApp;

// `screen` is an instance of DashboardView.qml; returns its logic (null when it is none).
DashboardView* wire_dashboard_screen(QQuickItem* screen, VelquistApp& app);

}  // namespace velquist
