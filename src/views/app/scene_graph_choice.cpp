#include "views/app/scene_graph_choice.h"

#include "util/log.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace velquist {

namespace {

// Names in GL_RENDERER of Mesa's drivers that rasterise on the processor ("llvmpipe (LLVM 15.0.6, 256
// bits)"; swrast's classic driver says "Software Rasterizer"). Zink over llvmpipe names it too.
constexpr std::array<std::string_view, 4> SOFTWARE_RASTERISERS{"llvmpipe", "softpipe", "swrast",
                                                               "software rasterizer"};

std::string renderer_lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

}  // namespace

SceneGraphChoice choose_scene_graph(const std::optional<std::string>& gl_renderer) {
  if (!gl_renderer) return {true, "no OpenGL context can be made here"};
  if (gl_renderer->empty()) return {false, "OpenGL does not say what draws it here"};
  const std::string name = renderer_lower(*gl_renderer);
  for (std::string_view soft : SOFTWARE_RASTERISERS) {
    if (name.find(soft) != std::string::npos) {
      return {true, "OpenGL is drawn by the processor here (" + *gl_renderer + ")"};
    }
  }
  return {false, "OpenGL is drawn by " + *gl_renderer};
}

std::optional<std::string> scene_graph_set_by_user(const EnvLookup& env) {
  for (const char* name : {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND"}) {
    if (auto value = env(name)) return std::string(name) + "=" + *value;
  }
  return std::nullopt;
}

std::optional<std::string> probe_gl_renderer() {
  QOpenGLContext context;
  if (!context.create()) return std::nullopt;
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  // A context without a surface to read it on (a window system that makes no offscreen surfaces) may
  // still draw a window: its renderer is not known.
  if (!surface.isValid() || !context.makeCurrent(&surface)) return std::string();
  const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  std::string renderer = name ? name : "";
  context.doneCurrent();
  return renderer;
}

SceneGraphChoice apply_scene_graph_choice(const EnvLookup& env) {
  if (auto set = scene_graph_set_by_user(env)) {
    // The toolkit follows the variable itself; said again here, the choice is known before the first
    // window to what draws differently without shaders (uix/software_forms.h).
    const bool software = *set == "QT_QUICK_BACKEND=software" || *set == "QT_QUICK_BACKEND=softwarecontext";
    if (software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    vlog::info("VelquistApp: the window is drawn as {} asks", *set);
    return {software, *set + " set"};
  }
  SceneGraphChoice choice = choose_scene_graph(probe_gl_renderer());
  if (choice.software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  vlog::info("VelquistApp: the window is drawn with the {} scene graph: {}", choice.software ? "software" : "OpenGL",
             choice.reason);
  return choice;
}

}  // namespace velquist
