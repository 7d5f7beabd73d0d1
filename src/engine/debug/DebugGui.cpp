/*
 * Builds one ImGui frame from the registered drawers on each OnRender and, with an OpenGL backend,
 * draws it to that backend's target. While the drawers run, file-level pointers lead the static
 * Label and TextFields calls to the text list and window counter of the gui being built; outside
 * that time the calls do nothing. The gui has an ImGui context of its own, which is made current
 * for the work and then exchanged for the previous one, if there was one.
 */
#include "engine/debug/DebugGui.h"

#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>

#include "engine/app/Engine.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/render/GLRenderBackend.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"
#include "engine/time/Time.h"

namespace engine {

namespace {
// Latin text from DejaVu; the overlays' Chinese labels from WenQuanYi when it is installed.
constexpr const char* kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kChineseFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
// The sizes the overlays use; others are scaled from the nearest.
constexpr float kFontSizes[] = {20.0f, 40.0f};
// Characters the Chinese font adds (the overlays' labels), so the atlas stays small.
constexpr const char* kChineseText = "总内存：堆FPS：0123456789";

// OnRender sets all three together but resets only g_building, so that one alone tells whether the
// other two may be used.
DebugGui* g_building = nullptr;
std::vector<std::string>* g_texts = nullptr;
int* g_windows = nullptr;

ImU32 Colour(const glm::vec4& c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); }

// A borderless, backgroundless window of its own for each call, so calls never share a layout.
bool BeginArea(const glm::vec2& at, const glm::vec2& size) {
  ImGui::SetNextWindowPos(ImVec2(at.x, at.y));
  // A width of zero asks for a window that fits its content: no size is set here and the
  // auto-resize flag is added below.
  if (size.x > 0.0f) ImGui::SetNextWindowSize(ImVec2(size.x, size.y));
  // ImGui identifies windows by name. The counter restarts each frame, so the same order of calls
  // yields ##debug0, ##debug1 and so on again.
  const std::string name = "##debug" + std::to_string((*g_windows)++);
  return ImGui::Begin(name.c_str(), nullptr,
                      ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoInputs |
                          ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                          ImGuiWindowFlags_NoNav | (size.x > 0.0f ? 0 : ImGuiWindowFlags_AlwaysAutoResize));
}
}  // namespace

DebugGui::DebugGui() {
  IMGUI_CHECKVERSION();
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing written next to the game
  io.LogFilename = nullptr;
  LoadFonts();
  ImGui::SetCurrentContext(previous ? previous : context_);
}

// ReleaseGpu needs context_ alive to shut the backend down, so it comes first. It does nothing if
// the GPU objects are already gone.
DebugGui::~DebugGui() {
  ReleaseGpu();
  ImGui::DestroyContext(context_);
}

DebugGui& DebugGui::Get() { return Engine::Get().System<DebugGui>(); }

// Each size gets a base font, from the Latin file or else ImGui's built-in one, so fonts_ is never
// left empty.
void DebugGui::LoadFonts() {
  ImGuiIO& io = ImGui::GetIO();
  const bool latin = FileSystem::Exists(kLatinFont);
  const bool chinese = FileSystem::Exists(kChineseFont);
  // ImGui keeps only a pointer to these ranges and reads them when the atlas is built, so they
  // must live until the Build call below.
  ImVector<ImWchar> ranges;
  ImFontGlyphRangesBuilder builder;
  builder.AddText(kChineseText);
  builder.BuildRanges(&ranges);
  for (float size : kFontSizes) {
    ImFont* font = nullptr;
    if (latin) font = io.Fonts->AddFontFromFileTTF(kLatinFont, size);
    if (!font) {
      ImFontConfig config;
      config.SizePixels = size;
      font = io.Fonts->AddFontDefault(&config);
    }
    if (chinese) {
      ImFontConfig merge;
      // Merging adds the glyphs to the font added just before, so this must directly follow the
      // base font of the same size.
      merge.MergeMode = true;
      io.Fonts->AddFontFromFileTTF(kChineseFont, size, &merge, ranges.Data);
    }
    fonts_.emplace_back(size, font);
  }
  if (!chinese) Log::Info("debug", "no Chinese font: the overlays' labels show placeholders");
  io.Fonts->Build();
}

// Picks the nearest loaded size, the earlier one on a tie: 28 gives 20 (8 away against 12), and so
// does 30.
ImFont* DebugGui::FontFor(float size) const {
  const auto best = std::min_element(fonts_.begin(), fonts_.end(), [size](const auto& a, const auto& b) {
    return std::abs(a.first - size) < std::abs(b.first - size);
  });
  return best == fonts_.end() ? nullptr : best->second;
}

// A drawer may call this too; OnRender works on a copy of the list, so the new drawer first runs
// in the next frame.
void DebugGui::Add(Ref<Object> owner, Drawer drawer) { drawers_.push_back({std::move(owner), std::move(drawer)}); }

void DebugGui::Label(const glm::vec4& rect, const std::string& text, float fontSize, const glm::vec4& colour) {
  if (!g_building) return;
  if (BeginArea({rect.x, rect.y}, {rect.z, rect.w})) {
    ImFont* font = g_building->FontFor(fontSize);
    ImGui::PushFont(font);
    // Scales the nearest font to the exact size asked for: 30 uses the font of 20 at 1.5.
    ImGui::SetWindowFontScale(fontSize / font->FontSize);
    ImGui::PushStyleColor(ImGuiCol_Text, Colour(colour));
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopStyleColor();
    ImGui::PopFont();
    g_texts->push_back(text);
  }
  // ImGui requires End even when Begin returned false, so it stands outside the condition.
  ImGui::End();
}

void DebugGui::TextFields(const glm::vec2& at, const std::vector<std::string>& lines, float fontSize,
                          const glm::vec4& colour) {
  if (!g_building) return;
  // The lines share one window that fits its content, and ImGui's layout stacks them.
  if (BeginArea(at, {0.0f, 0.0f})) {
    ImFont* font = g_building->FontFor(fontSize);
    ImGui::PushFont(font);
    ImGui::SetWindowFontScale(fontSize / font->FontSize);
    ImGui::PushStyleColor(ImGuiCol_Text, Colour(colour));
    for (const std::string& line : lines) {
      ImGui::TextUnformatted(line.c_str());
      g_texts->push_back(line);
    }
    ImGui::PopStyleColor();
    ImGui::PopFont();
  }
  ImGui::End();
}

void DebugGui::OnRender() {
  drawers_.erase(std::remove_if(drawers_.begin(), drawers_.end(), [](const Entry& e) { return !e.owner; }),
                 drawers_.end());
  // Returning here leaves lastTexts_ and framesBuilt_ as the last built frame left them.
  if (drawers_.empty()) return;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(std::max(1, Screen::width())), static_cast<float>(std::max(1, Screen::height())));
  const double dt = Time::Get().unscaledDeltaTime();
  // ImGui does not accept a zero time step after its first frame, so a sixtieth of a second stands
  // in.
  io.DeltaTime = dt > 0.0 ? static_cast<float>(dt) : 1.0f / 60.0f;

  RenderBackend& backend = RenderSystem::Get().backend();
  auto* gl = backend.IsNull() ? nullptr : dynamic_cast<GLRenderBackend*>(&backend);
  // When the backend changes, the old GPU objects go before new ones are made. If the
  // initialisation fails, gpuBackend_ stays null and the next frame tries again.
  if (gl != gpuBackend_) {
    ReleaseGpu();
    if (gl && ImGui_ImplOpenGL3_Init("#version 330 core")) gpuBackend_ = gl;
  }
  if (gpuBackend_) ImGui_ImplOpenGL3_NewFrame();

  ImGui::NewFrame();
  lastTexts_.clear();
  windowCount_ = 0;
  g_building = this;
  g_texts = &lastTexts_;
  g_windows = &windowCount_;
  // Copied because a drawer may add to drawers_. The owner is tested again in the loop, since an
  // earlier drawer may have destroyed it.
  const std::vector<Entry> entries = drawers_;
  for (const Entry& entry : entries) {
    if (entry.owner) entry.drawer();
  }
  g_building = nullptr;
  ImGui::Render();
  ++framesBuilt_;
  if (gpuBackend_) {
    // ImGui draws into whichever framebuffer is bound, so the target is bound first.
    gpuBackend_->BindTarget();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  }
  ImGui::SetCurrentContext(previous && previous != context_ ? previous : context_);
}

// The shutdown acts on the current ImGui context, hence the switch. With gpuBackend_ cleared, a
// second call returns at once and a later OnRender sets the backend up again.
void DebugGui::ReleaseGpu() {
  if (!gpuBackend_) return;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context_);
  ImGui_ImplOpenGL3_Shutdown();
  gpuBackend_ = nullptr;
  ImGui::SetCurrentContext(previous ? previous : context_);
}

}  // namespace engine
