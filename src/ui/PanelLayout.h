#pragma once
#include <functional>
#include <map>
#include <string>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "base/UiFactory.h"

namespace engine {
class GameObject;
class Text;
class Transform;
}  // namespace engine

// A panel's tree kept as data: a JSON file among the built-in resources ("layouts/" + panel) gives
// the panel's root (name, frame size, backdrop, frame sprite) and the frame's children, each a
// node, picture, label or button with its name, position, size and looks; a button names the
// handler it calls, which is also its object's name, so scripts press it as before. The panel's
// code keeps only its behaviour: the handlers, and the objects it reads back by name.
class PanelLayout {
 public:
  using Handlers = std::map<std::string, std::function<void()>>;

  // The layout of resource `path`. A missing or unreadable file gives an empty layout (logged):
  // the panel is built bare rather than not at all.
  static PanelLayout Load(const std::string& path);

  // The root, backdrop and frame of the layout with the panel's component, then the frame's tree.
  template <class Panel>
  UiFactory::PanelOf<Panel> Build(engine::Transform* parent, const std::function<Handlers(Panel*)>& handlers) const {
    auto parts = UiFactory::NewPanel<Panel>(name_, parent, frameSize_, dim_, frameSprite_);
    BuildChildren(tree_, parts.frame, handlers(parts.panel));
    return parts;
  }

  // A label of the built tree by its path below `frame` ("Question", "Row/Value"); null if none.
  static engine::Text* TextAt(engine::GameObject* frame, const std::string& path);
  // An object of the built tree by its path below `frame`; null if none.
  static engine::GameObject* ObjectAt(engine::GameObject* frame, const std::string& path);

  const std::string& name() const { return name_; }

 private:
  static void BuildChildren(const nlohmann::json& node, engine::GameObject* parent, const Handlers& handlers);
  static void BuildNode(const nlohmann::json& node, engine::GameObject* parent, const Handlers& handlers);

  std::string path_;
  std::string name_;
  glm::vec2 frameSize_{0.0f};
  float dim_ = 0.6f;
  std::string frameSprite_ = "ui_panel";
  nlohmann::json tree_ = nlohmann::json::object();
};
