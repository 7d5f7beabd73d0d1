#pragma once
#include <string>

namespace engine {

// A loaded scene: a name and a handle. Its objects live in the World.
class Scene {
 public:
  Scene(std::string name, int handle) : name_(std::move(name)), handle_(handle) {}
  const std::string& name() const { return name_; }
  int handle() const { return handle_; }
  bool isLoaded() const { return loaded_; }

 private:
  friend class SceneManager;
  std::string name_;
  int handle_;
  bool loaded_ = true;
};

}  // namespace engine
