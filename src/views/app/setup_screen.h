#pragma once
// Joins the setup wizard's screen to the application: its context, its dialogs, on_setup_complete.
class QQuickItem;

namespace velquist {

class SetupView;
class VelquistApp;

SetupView* wire_setup_screen(QQuickItem* screen, VelquistApp& app);

}  // namespace velquist
