#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <glm/glm.hpp>
#include <vector>

#include "engine/app/EngineSystem.h"
#include "engine/core/Object.h"
#include "engine/tween/Ease.h"

namespace engine {

enum class LoopType {
  Restart,      // every loop starts again from the start value
  Yoyo,         // every other loop plays backwards
  Incremental,  // every loop continues from where the last one ended
};

enum class PathType { Linear, CatmullRom };

// Runs every tween and sequence of the engine, once a frame after the delayed actions
// (OnTimers). Game code uses the handles in Tween.h and Sequence.h; this class holds the state.
//
// Tweens live in a pool of slots that are reused, so starting and running tweens allocates
// nothing once the pool has grown to the number running at once (a generic To() tween's
// functions and a path's points may allocate).
class TweenSystem : public EngineSystem {
 public:
  // The tween system of the current engine.
  static TweenSystem& Get();

  void OnTimers(double deltaTime, double unscaledDeltaTime) override { Tick(deltaTime, unscaledDeltaTime); }
  void Tick(double deltaTime, double unscaledDeltaTime);

  // Kills every top-level tween aimed at target (and every sequence holding one); returns how many.
  int KillTarget(const void* target, bool complete = false);
  bool IsTweening(const void* target) const;
  void KillAll();
  // Top-level tweens and sequences that are alive.
  size_t activeCount() const;

  // --- below: used by the handles ---
  using ReadFn = glm::vec4 (*)(void* object);
  using WriteFn = void (*)(void* object, const glm::vec4& value, uint8_t mask);
  enum class Kind : uint8_t { Value, Generic, Path, Sequence, Callback };
  static constexpr uint32_t kNone = 0xffffffffu;

  // What a value tween drives: an object, how to read and write it, and which of the four
  // components it changes (bit i = component i).
  struct Target {
    const void* id = nullptr;  // what KillTarget matches
    Ref<Object> life;          // the tween dies with this object (when set)
    void* object = nullptr;
    ReadFn read = nullptr;
    WriteFn write = nullptr;
    uint8_t mask = 0xf;
  };

  struct Child {
    uint32_t index;
    double at;
  };

  struct Slot {
    uint32_t generation = 0;
    bool inUse = false;
    Kind kind = Kind::Value;
    bool started = false;
    bool completed = false;
    bool killed = false;
    bool paused = false;
    bool unscaled = false;
    bool relative = false;
    bool lifeBound = false;
    bool linkBound = false;
    uint32_t parent = kNone;
    double duration = 0.0;  // one loop
    double delay = 0.0;
    double position = 0.0;  // time since it began, delay included
    int loops = 1;          // -1: forever
    LoopType loopType = LoopType::Restart;
    Ease ease = Ease::OutQuad;
    Target target;
    glm::vec4 start{0.0f}, end{0.0f};
    Ref<Object> link;
    std::function<glm::vec4()> genericGet;
    std::function<void(const glm::vec4&)> genericSet;
    std::function<void()> onComplete, onUpdate, callback;
    // Path
    PathType pathType = PathType::CatmullRom;
    int resolution = 10;
    std::vector<glm::vec3> points;  // start point first, once started
    std::vector<float> lengths;     // cumulative length at each sample
    // Sequence
    std::vector<Child> children;
    double lastAppendAt = 0.0;
  };

  uint32_t Create(Kind kind, uint32_t& generation);
  Slot* Find(uint32_t index, uint32_t generation);
  const Slot* Find(uint32_t index, uint32_t generation) const;
  Slot& At(uint32_t index) { return slots_[index]; }
  // Adds child to sequence at time `at`; returns false when it cannot be nested.
  bool Nest(uint32_t sequence, uint32_t child, double at);
  double TotalDuration(const Slot& s) const;  // delay and loops included; infinite loops count once
  void Kill(uint32_t index, bool complete);
  void Complete(uint32_t index);

 private:
  void Advance(uint32_t index, double to);
  void AdvanceSequence(uint32_t index, double from, double to, bool fresh);
  void MoveWithinLoop(uint32_t index, double from, double to);
  void Rewind(uint32_t index);
  bool Begin(Slot& s);
  void Apply(Slot& s, double elapsed);
  void ApplyPath(Slot& s, float progress);
  void BuildPath(Slot& s);
  bool LifeOk(const Slot& s) const;
  bool Halted() const;
  bool ContainsTarget(const Slot& s, const void* target) const;
  void Free(uint32_t index);
  void Compact();

  std::deque<Slot> slots_;  // a deque: callbacks may start tweens while a slot is in use
  std::vector<uint32_t> free_;
  std::vector<uint32_t> active_;  // top-level tweens in order of creation
  uint32_t currentRoot_ = kNone;
  bool rootDead_ = false;
  bool ticking_ = false;
};

}  // namespace engine
