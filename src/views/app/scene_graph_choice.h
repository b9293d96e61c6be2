#pragma once
// How the window is drawn. Where a graphics processor draws OpenGL, Qt Quick's OpenGL scene graph stays.
// Where OpenGL is itself drawn by the processor (Mesa's llvmpipe, softpipe or swrast: a virtual machine, a
// remote desktop, a laptop without its GPU driver) or is missing, the window is drawn with Qt Quick's
// software scene graph: the OpenGL one has the processor rasterise the whole window every frame (a core
// for the live dashboard), the software one paints only what changed. The toolkit's own variables
// (QT_QUICK_BACKEND, QSG_RHI_BACKEND) are the user's choice: set, they are followed and nothing is probed.
// The choice is made once, after the QGuiApplication exists and before the first window.
#include "views/app/startup.h"

#include <optional>
#include <string>

namespace velquist {

struct SceneGraphChoice {
  bool software = false;
  // What it was chosen on, for the log.
  std::string reason;
};

// The choice for the renderer an OpenGL context names (GL_RENDERER); no value: no OpenGL context could be
// made at all; empty: a context, but what draws it is not known (the toolkit's OpenGL stays).
SceneGraphChoice choose_scene_graph(const std::optional<std::string>& gl_renderer);

// The toolkit's variable that chooses how Qt Quick draws, as "NAME=value", when the user set one.
std::optional<std::string> scene_graph_set_by_user(const EnvLookup& env = process_environment);

// The renderer the platform's OpenGL names, read from a context made current on an offscreen surface; no
// value when no context can be made, empty when it cannot be read. The QGuiApplication must exist.
std::optional<std::string> probe_gl_renderer();

// Makes the choice and applies it (QQuickWindow::setGraphicsApi) before any window exists: the user's
// variable, else the probe. Logs once which scene graph draws and why; returns the choice.
SceneGraphChoice apply_scene_graph_choice(const EnvLookup& env = process_environment);

}  // namespace velquist
