#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/app/EngineSystem.h"
#include "engine/core/Object.h"

struct ImGuiContext;
struct ImFont;

namespace engine {

class GLRenderBackend;

// The engine's immediate-mode debug GUI (Dear ImGui), drawn over everything else at the end of
// each frame's rendering. Components add a drawer that runs every frame while they live; drawers
// call the immediate calls below. Without an OpenGL backend (headless) the frame is still built,
// so what the overlays would show can be read back.
class DebugGui : public EngineSystem {
 public:
  using Drawer = std::function<void()>;

  DebugGui();
  ~DebugGui() override;
  static DebugGui& Get();

  // Runs `drawer` every frame until `owner` is destroyed.
  void Add(Ref<Object> owner, Drawer drawer);

  // Immediate calls, valid inside a drawer. `rect` is x, y, width, height in screen pixels from
  // the top left.
  static void Label(const glm::vec4& rect, const std::string& text, float fontSize, const glm::vec4& colour);
  // Lines stacked from `at` down, each as its own text field.
  static void TextFields(const glm::vec2& at, const std::vector<std::string>& lines, float fontSize,
                         const glm::vec4& colour);

  void OnRender() override;
  // Frees the GPU objects while the context still exists (the window runner calls it).
  void ReleaseGpu();

  // The texts drawn in the last frame, in order (tests).
  const std::vector<std::string>& lastTexts() const { return lastTexts_; }
  int framesBuilt() const { return framesBuilt_; }

 private:
  struct Entry {
    Ref<Object> owner;
    Drawer drawer;
  };
  void LoadFonts();
  ImFont* FontFor(float size) const;

  ImGuiContext* context_ = nullptr;
  std::vector<Entry> drawers_;
  std::vector<std::string> lastTexts_;
  std::vector<std::pair<float, ImFont*>> fonts_;
  GLRenderBackend* gpuBackend_ = nullptr;
  int framesBuilt_ = 0;
  int windowCount_ = 0;
};

}  // namespace engine
