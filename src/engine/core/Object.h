#pragma once
#include <memory>

namespace engine {

// Shared between an object and every handle to it; cleared when the object is destroyed so that
// handles can answer "destroyed" without touching freed memory.
struct LifeToken {
  bool alive = true;
};

// Base of everything a scene owns (game objects and components).
class Object {
 public:
  Object() : life_(std::make_shared<LifeToken>()) {}
  // A copy is a new object with a life of its own.
  Object(const Object&) : life_(std::make_shared<LifeToken>()) {}
  Object& operator=(const Object&) { return *this; }
  virtual ~Object() { life_->alive = false; }

  bool IsAlive() const { return life_->alive; }
  const std::shared_ptr<LifeToken>& Life() const { return life_; }

 protected:
  void MarkDead() { life_->alive = false; }

 private:
  std::shared_ptr<LifeToken> life_;
};

// Weak handle to an engine object. Converts to false once the object has been destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) : ptr_(object), life_(object ? object->Life() : nullptr) {}
  template <class U>
  Ref(const Ref<U>& other) : ptr_(other.Raw()), life_(other.Token()) {}

  T* Get() const { return Alive() ? ptr_ : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Alive(); }
  bool Alive() const { return life_ && life_->alive; }
  // Identity comparison that works after destruction too.
  bool Is(const void* object) const { return ptr_ == object; }
  template <class U>
  bool operator==(const Ref<U>& other) const { return ptr_ == other.Raw(); }

  T* Raw() const { return ptr_; }
  const std::shared_ptr<LifeToken>& Token() const { return life_; }

 private:
  T* ptr_ = nullptr;
  std::shared_ptr<LifeToken> life_;
};

}  // namespace engine
