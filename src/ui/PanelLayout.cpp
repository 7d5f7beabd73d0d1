/*
 * Turns a JSON description of a panel into a tree of UI objects. Load reads the resource into a
 * PanelLayout, and the Build template in the header creates the root and frame from it, then
 * passes the tree to BuildChildren. That function and BuildNode call each other down the tree,
 * parents before children and siblings in file order. The small readers at the top return a
 * fallback for a missing or wrongly typed value, so one bad field does not stop the panel from
 * being built. Once it is built, TextAt and ObjectAt look parts up by path.
 */
#include "ui/PanelLayout.h"

#include <algorithm>
#include <map>
#include <optional>

#include "engine/core/GameObject.h"
#include "engine/io/Log.h"
#include "engine/io/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace {
constexpr const char* kTag = "UI";

// The array must hold exactly two numbers; otherwise the whole fallback is used, never one
// component of each.
glm::vec2 Vec2(const nlohmann::json& node, const char* key, glm::vec2 fallback = glm::vec2(0.0f)) {
  const auto it = node.find(key);
  if (it == node.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number()) {
    return fallback;
  }
  return {(*it)[0].get<float>(), (*it)[1].get<float>()};
}

glm::vec4 Colour(const nlohmann::json& node, glm::vec4 fallback = glm::vec4(1.0f)) {
  const auto it = node.find("colour");
  if (it == node.end() || !it->is_array() || it->size() != 4) return fallback;
  glm::vec4 c;
  for (int i = 0; i < 4; ++i) {
    // One non-number discards the components already read, so a colour is never half file and half
    // fallback.
    if (!(*it)[i].is_number()) return fallback;
    c[i] = (*it)[i].get<float>();
  }
  return c;
}

std::string String(const nlohmann::json& node, const char* key, const std::string& fallback = "") {
  const auto it = node.find(key);
  return it != node.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// A number written with a decimal point does not count as an integer: a fontSize of 28.0 gives the
// fallback, 32.
int Int(const nlohmann::json& node, const char* key, int fallback) {
  const auto it = node.find(key);
  return it != node.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

bool Flag(const nlohmann::json& node, const char* key) {
  const auto it = node.find(key);
  return it != node.end() && it->is_boolean() && it->get<bool>();
}

// Names are matched exactly, case included. An unknown one gives nullopt rather than a default, so
// that BuildNode can log it.
std::optional<engine::TextAnchor> Anchor(const std::string& name) {
  using engine::TextAnchor;
  static const std::map<std::string, TextAnchor> kAnchors = {
      {"UpperLeft", TextAnchor::UpperLeft},     {"UpperCenter", TextAnchor::UpperCenter},
      {"UpperRight", TextAnchor::UpperRight},   {"MiddleLeft", TextAnchor::MiddleLeft},
      {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
      {"LowerLeft", TextAnchor::LowerLeft},     {"LowerCenter", TextAnchor::LowerCenter},
      {"LowerRight", TextAnchor::LowerRight}};
  const auto it = kAnchors.find(name);
  if (it == kAnchors.end()) return std::nullopt;
  return it->second;
}

void StyleLabel(engine::Text* text, const nlohmann::json& node) {
  if (Flag(node, "bold")) text->SetFontStyle(engine::FontStyle::Bold);
  if (Flag(node, "wrap")) text->SetWrap(true);
}

// A picture filled part of the way, as bars and timer rings are: `fill` names the way, `fillAmount`
// how far (0 to 1).
void StyleFill(engine::Image* image, const nlohmann::json& node) {
  const std::string method = String(node, "fill");
  if (method.empty()) return;
  using Fill = engine::Image::FillMethod;
  static const std::map<std::string, Fill> kMethods = {
      {"Horizontal", Fill::Horizontal}, {"Vertical", Fill::Vertical}, {"Radial360", Fill::Radial360}};
  const auto it = kMethods.find(method);
  if (it == kMethods.end()) {
    engine::Log::Errorf(kTag, "picture {}: no fill {}", image->gameObject()->name(), method);
    return;
  }
  // Reached only with a known method; an unknown one leaves the picture's type as it was. An
  // amount of 1.7 is clamped to 1, and a missing or non-numeric one means completely filled.
  image->SetType(engine::Image::Type::Filled);
  image->SetFillMethod(it->second);
  const auto amount = node.find("fillAmount");
  image->SetFillAmount(amount != node.end() && amount->is_number() ? std::clamp(amount->get<float>(), 0.0f, 1.0f) : 1.0f);
}
}  // namespace

PanelLayout PanelLayout::Load(const std::string& path) {
  PanelLayout layout;
  layout.path_ = path;
  // "layouts/MoreGamePanel" gives "MoreGamePanel". Without a slash, npos + 1 wraps to 0 and the
  // whole path is kept. Set before the file is read, the name also serves an empty layout.
  layout.name_ = path.substr(path.find_last_of('/') + 1);
  const std::optional<std::string> text = engine::Resources::LoadText(path);
  if (!text) {
    engine::Log::Errorf(kTag, "no layout {}", path);
    return layout;
  }
  // With exceptions switched off, malformed text parses to a discarded value, which is not an
  // object, so the check below catches both syntax errors and a wrong top-level type.
  nlohmann::json root = nlohmann::json::parse(*text, nullptr, false);
  if (!root.is_object()) {
    engine::Log::Errorf(kTag, "layout {} is not a JSON object", path);
    return layout;
  }
  layout.name_ = String(root, "name", layout.name_);
  layout.frameSize_ = Vec2(root, "frame");
  if (const auto dim = root.find("dim"); dim != root.end() && dim->is_number()) layout.dim_ = dim->get<float>();
  layout.frameSprite_ = String(root, "frameSprite", layout.frameSprite_);
  // Moved last, because the reads above still need root.
  layout.tree_ = std::move(root);
  return layout;
}

void PanelLayout::BuildChildren(const nlohmann::json& node, engine::GameObject* parent, const Handlers& handlers) {
  const auto children = node.find("children");
  if (children == node.end() || !children->is_array()) return;
  for (const nlohmann::json& child : *children) {
    if (child.is_object()) BuildNode(child, parent, handlers);
  }
}

// Builds one object, then everything below it. The position and size are read here for every kind;
// the text and font size matter only to buttons and labels.
void PanelLayout::BuildNode(const nlohmann::json& node, engine::GameObject* parent, const Handlers& handlers) {
  const glm::vec2 at = Vec2(node, "at");
  const glm::vec2 size = Vec2(node, "size");
  const std::string text = String(node, "text");
  const int fontSize = Int(node, "fontSize", 32);
  engine::GameObject* built = nullptr;
  // The first non-empty key among button, label, picture and node decides the kind, so an entry
  // with both "button" and "label" becomes a button whose object is named after its handler.
  if (const std::string handler = String(node, "button"); !handler.empty()) {
    std::function<void()> onClick;
    if (const auto it = handlers.find(handler); it != handlers.end()) {
      // The function is copied out of the map, which is a temporary in the header's Build and is
      // gone once the tree is complete.
      onClick = it->second;
    } else {
      engine::Log::Errorf(kTag, "layout button {} calls no handler of its panel", handler);
      // An empty function instead of a null one: the button still appears, and pressing it does
      // nothing.
      onClick = [] {};
    }
    built = UiFactory::HandlerButton(handler, parent, at, size, String(node, "sprite"), text, fontSize,
                                     std::move(onClick), Colour(node))
                ->gameObject();
  } else if (const std::string label = String(node, "label"); !label.empty()) {
    // A missing anchor means MiddleCenter without a message; a misspelled one is logged and then
    // centred as well by value_or.
    const std::optional<engine::TextAnchor> anchor = Anchor(String(node, "anchor", "MiddleCenter"));
    if (!anchor) engine::Log::Errorf(kTag, "label {}: no text anchor {}", label, String(node, "anchor"));
    engine::Text* made = UiFactory::Label(label, parent, at, size, text, fontSize, Colour(node),
                                          anchor.value_or(engine::TextAnchor::MiddleCenter));
    StyleLabel(made, node);
    built = made->gameObject();
  } else if (const std::string picture = String(node, "picture"); !picture.empty()) {
    engine::Image* image = UiFactory::Picture(picture, parent, at, size, String(node, "sprite"), Colour(node));
    // A picture that must not take presses meant for what lies below it.
    if (const auto raycast = node.find("raycast"); raycast != node.end() && raycast->is_boolean()) {
      image->SetRaycastTarget(raycast->get<bool>());
    }
    StyleFill(image, node);
    built = image->gameObject();
  } else if (const std::string name = String(node, "node"); !name.empty()) {
    built = UiFactory::Node(name, parent, at, size);
  } else {
    engine::Log::Errorf(kTag, "layout node without a kind under {}", parent->name());
    // Returning here also skips the entry's children, since they have no object to hang from.
    return;
  }
  // The same handlers are passed on, so a button at any depth can name any of the panel's
  // handlers.
  BuildChildren(node, built, handlers);
}

engine::Text* PanelLayout::TextAt(engine::GameObject* frame, const std::string& path) {
  engine::GameObject* found = ObjectAt(frame, path);
  // Null covers two cases: nothing at that path, or an object there without a Text component.
  return found ? found->GetComponent<engine::Text>() : nullptr;
}

engine::GameObject* PanelLayout::ObjectAt(engine::GameObject* frame, const std::string& path) {
  engine::Transform* found = frame ? frame->transform().Find(path) : nullptr;
  return found ? found->gameObject() : nullptr;
}
