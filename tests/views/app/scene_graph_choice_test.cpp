// How the window is drawn: the renderer an OpenGL context names decides between the OpenGL scene graph
// and the software one, and the toolkit's own variables, set by the user, are followed instead.
#include "views/app/scene_graph_choice.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

using namespace velquist;

namespace scene_graph_choice_test {

TEST(SceneGraphChoice, SoftwareWhereOpenGLIsDrawnByTheProcessorOrMissing) {
  struct Case {
    std::optional<std::string> renderer;
    bool software;
  };
  const Case cases[] = {
      // Mesa's rasterisers on the processor: a virtual machine, a remote desktop, Xvfb, no GPU driver.
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"Gallium 0.4 on llvmpipe (LLVM 3.4, 128 bits)", true},
      {"softpipe", true},
      {"Gallium 0.4 on softpipe", true},
      {"Software Rasterizer", true},
      {"swrast", true},
      {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", true},
      // No OpenGL context at all (offscreen without GLX, a display without GLX).
      {std::nullopt, true},
      // Graphics processors, some of them naming the compiler of their shaders, or reached through a
      // virtual machine.
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.7, DRM 3.49, 6.1.0-18-amd64)", false},
      {"SVGA3D; build: RELEASE;  LLVM;", false},
      {"virgl (NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2)", false},
      {"Mali-G52 (Panfrost)", false},
      // A renderer not read, or named as nothing: unknown, so the toolkit's default stays.
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.renderer.value_or("(no OpenGL)"));
    const SceneGraphChoice choice = choose_scene_graph(c.renderer);
    EXPECT_EQ(choice.software, c.software);
    EXPECT_FALSE(choice.reason.empty());
    // The log says which renderer it was chosen on.
    if (c.renderer && !c.renderer->empty()) {
      EXPECT_NE(choice.reason.find(*c.renderer), std::string::npos) << choice.reason;
    }
  }
}

TEST(SceneGraphChoice, TheToolkitsOwnVariablesAreTheUsersChoice) {
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<std::string> set;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{{"QT_QUICK_BACKEND", "software"}}, "QT_QUICK_BACKEND=software"},
      {{{"QSG_RHI_BACKEND", "opengl"}}, "QSG_RHI_BACKEND=opengl"},
      {{{"QSG_RHI_BACKEND", "vulkan"}, {"QT_QUICK_BACKEND", "software"}}, "QT_QUICK_BACKEND=software"},
      {{{"QSG_INFO", "1"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    const EnvLookup env = [&c](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(scene_graph_set_by_user(env), c.set);
  }
}

}  // namespace scene_graph_choice_test
