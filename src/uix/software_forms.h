#pragma once
// The toolkit's items as the software scene graph can draw them. That scene graph draws no shader, and
// Material's elevation effect (the layer.effect of its filled buttons, switch handles, popups, menus and
// combo boxes) is one: the item it takes as its source is drawn nowhere, so a filled button shows only its
// text. An engine given these forms loads SoftwareElevation.qml in its place: the item drawn as it is, over
// a plain shadow. The kit's own shader effects choose their software form by the window's
// GraphicsInfo.api (the dialogs' shadow, ResponsiveDialogBase.qml).
class QQmlEngine;

namespace velquist {

// Whether this process draws Qt Quick with the software scene graph: chosen before the first window with
// QQuickWindow::setGraphicsApi (views/app/scene_graph_choice.h, which also says so for QT_QUICK_BACKEND).
bool software_scene_graph();

// Gives the engine the software forms when the process draws with the software scene graph; else does
// nothing. Before the engine loads the first control.
void use_software_forms(QQmlEngine& engine);

}  // namespace velquist
