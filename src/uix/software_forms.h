#pragma once
// The toolkit's items as the software scene graph can draw them.
// - That scene graph draws no shader, and Material's elevation effect (the layer.effect of its filled buttons,
//   switch handles, popups, menus and combo boxes) is one: the item it takes as its source is drawn nowhere,
//   so a filled button shows only its text. An engine given these forms loads SoftwareElevation.qml in its
//   place: the item drawn as it is, over a plain shadow.
// - Material's ripple (the pressed, hovered and focused look of its rows, buttons, tabs, check boxes and
//   switches) adds the circles of its waves and its tint to its node tree as they come and animates them
//   alone; that scene graph then draws them in the window's corner instead of the control's place, without
//   the control's clip: a translucent disc over most of the window, or nothing where a tint belongs. A window
//   given these forms draws, for each ripple that has something to show, SoftwareRipple.qml in its place: its
//   tint, and again over it while pressed, filling the ripple's rectangle (or the circle around a ripple that
//   neither clips nor rounds its corners), with no waves.
// The kit's own shader effects choose their software form by the window's GraphicsInfo.api (the dialogs'
// shadow, ResponsiveDialogBase.qml).
class QQmlEngine;
class QQuickWindow;

namespace velquist {

// Whether this process draws Qt Quick with the software scene graph: chosen before the first window with
// QQuickWindow::setGraphicsApi (views/app/scene_graph_choice.h, which also says so for QT_QUICK_BACKEND).
bool software_scene_graph();

// Gives the engine the software forms when the process draws with the software scene graph; else does
// nothing. Before the engine loads the first control.
void use_software_forms(QQmlEngine& engine);

// Gives the window the software forms of what its items draw (the ripple) when the process draws with the
// software scene graph; else does nothing. Before the window draws its first frame. GUI thread.
void use_software_forms(QQuickWindow& window);

}  // namespace velquist
