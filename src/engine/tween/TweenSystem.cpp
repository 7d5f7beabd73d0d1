/*
 * Keeps tweens in reusable slots and moves them forward on each Tick. Tick steps the unnested
 * slots, the roots, through Advance, which handles delay and completion and either writes a value
 * with Apply or lets AdvanceSequence and MoveWithinLoop step the children, which come back to
 * Advance. currentRoot_ and rootDead_ describe the root being run, so a killed root or a lost
 * target found deep in a sequence stops the whole tree. Killing only marks a slot; Compact frees
 * it later, so callbacks can kill tweens during a walk. A slot's position is in seconds and
 * includes its delay.
 */
#include "engine/tween/TweenSystem.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/app/Engine.h"

namespace engine {

namespace {
// A frame that spans more loops than this (a tiny looping tween after a long stall) skips ahead
// instead of replaying every loop.
constexpr int64_t kMaxLoopsPerStep = 1000;
// Frame times summed in floating point land a hair off round numbers (30 × 1/60 < 0.5), and float
// durations are a hair off their decimal values (0.1f > 0.1); times within a microsecond count as
// reached.
constexpr double kEpsilon = 1e-6;

// Cubic curve between p1 and p2, with p0 and p3 shaping the tangents. It gives exactly p1 at t = 0
// and p2 at t = 1, up to rounding, so a path passes through its waypoints.
glm::vec3 CatmullRom(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3,
                     float t) {
  const float t2 = t * t, t3 = t2 * t;
  return 0.5f * ((2.0f * p1) + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                 (3.0f * p1 - p0 - 3.0f * p2 + p3) * t3);
}

// The point at parameter u of segment seg; the end points repeat to give the first and last
// segments their missing neighbours.
glm::vec3 PointOnPath(const std::vector<glm::vec3>& points, PathType type, size_t seg, float u) {
  if (type == PathType::Linear) return glm::mix(points[seg], points[seg + 1], u);
  const glm::vec3& p1 = points[seg];
  const glm::vec3& p2 = points[seg + 1];
  const glm::vec3& p0 = seg > 0 ? points[seg - 1] : p1;
  const glm::vec3& p3 = seg + 2 < points.size() ? points[seg + 2] : p2;
  return CatmullRom(p0, p1, p2, p3, u);
}
}  // namespace

TweenSystem& TweenSystem::Get() { return Engine::Get().System<TweenSystem>(); }

// Takes the most recently freed slot or adds one. The raised generation makes handles to the
// slot's former tween fail in Find. The functions are not reset here because Free has already
// cleared them.
uint32_t TweenSystem::Create(Kind kind, uint32_t& generation) {
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& s = slots_[index];
  const uint32_t nextGeneration = s.generation + 1;
  // Reset field by field so the slot keeps the capacity of its vectors.
  s.generation = nextGeneration;
  s.inUse = true;
  s.kind = kind;
  s.started = s.completed = s.killed = s.paused = s.unscaled = s.relative = false;
  s.lifeBound = s.linkBound = false;
  s.parent = kNone;
  s.duration = s.delay = s.position = 0.0;
  s.loops = 1;
  s.loopType = LoopType::Restart;
  s.ease = Ease::OutQuad;
  s.target = Target{};
  s.start = s.end = glm::vec4(0.0f);
  s.link = Ref<Object>();
  s.pathType = PathType::CatmullRom;
  s.resolution = 10;
  s.points.clear();
  s.lengths.clear();
  s.children.clear();
  s.lastAppendAt = 0.0;
  // New slots join the end of the list even if they are about to be nested; Compact drops nested
  // ones later.
  active_.push_back(index);
  generation = nextGeneration;
  return index;
}

// Null for a freed or reused slot. A slot that is killed but not yet freed is still returned, so
// callers that care test killed themselves.
TweenSystem::Slot* TweenSystem::Find(uint32_t index, uint32_t generation) {
  if (index >= slots_.size()) return nullptr;
  Slot& s = slots_[index];
  return s.inUse && s.generation == generation ? &s : nullptr;
}

const TweenSystem::Slot* TweenSystem::Find(uint32_t index, uint32_t generation) const {
  if (index >= slots_.size()) return nullptr;
  const Slot& s = slots_[index];
  return s.inUse && s.generation == generation ? &s : nullptr;
}

// The delay counts once, not per loop: a 0.5 s delay with three 1 s loops gives 3.5. Endless loops
// count as one, which keeps the result finite for nesting.
double TweenSystem::TotalDuration(const Slot& s) const {
  const int loops = s.loops < 0 ? 1 : std::max(1, s.loops);
  return s.delay + s.duration * loops;
}

// Refuses a child that is the sequence itself, already nested, killed or an ancestor, and then
// changes nothing. The child's length is measured here once: a 1 s tween at 0.5 stretches a 1.2 s
// sequence to 1.5.
bool TweenSystem::Nest(uint32_t sequence, uint32_t child, double at) {
  if (sequence == child) return false;
  Slot& c = slots_[child];
  if (c.parent != kNone || c.killed) return false;
  // A sequence cannot hold one of its own ancestors.
  for (uint32_t p = sequence; p != kNone; p = slots_[p].parent) {
    if (p == child) return false;
  }
  c.parent = sequence;
  Slot& s = slots_[sequence];
  s.children.push_back({child, at});
  s.duration = std::max(s.duration, at + TotalDuration(c));
  return true;
}

// The bound flags separate a tween that never had an object, which passes, from one whose object
// is gone.
bool TweenSystem::LifeOk(const Slot& s) const {
  return (!s.lifeBound || s.target.life.Alive()) && (!s.linkBound || s.link.Alive());
}

// Checked after each call that may run user code, since a callback can kill the root that is
// running it.
bool TweenSystem::Halted() const {
  return rootDead_ || (currentRoot_ != kNone && slots_[currentRoot_].killed);
}

// Runs once per slot, because started stays true when a sequence rewinds. A relative end is
// therefore offset just once: start 2 and end 3 become an end of 5, also in later loops.
bool TweenSystem::Begin(Slot& s) {
  s.started = true;
  switch (s.kind) {
    case Kind::Value:
      s.start = s.target.read(s.target.object);
      if (s.relative) s.end += s.start;
      break;
    case Kind::Generic:
      s.start = s.genericGet();
      if (s.relative) s.end += s.start;
      break;
    case Kind::Path:
      BuildPath(s);
      break;
    case Kind::Sequence:
    case Kind::Callback:
      break;
  }
  return true;
}

void TweenSystem::BuildPath(Slot& s) {
  // The path starts where the target is when the tween starts.
  const glm::vec3 from(s.target.read(s.target.object));
  // The waypoints must be shifted before the start point is inserted, or the start would be offset
  // by itself.
  if (s.relative) {
    for (glm::vec3& p : s.points) p += from;
  }
  s.points.insert(s.points.begin(), from);
  // Sampled lengths let the target move at an even speed along the curve.
  const size_t segments = s.points.size() - 1;
  // A straight segment needs one sample, since its length is exact. ApplyPath must compute the
  // same count to turn an index in lengths back into a segment.
  const int samples = s.pathType == PathType::Linear ? 1 : std::max(1, s.resolution);
  s.lengths.clear();
  s.lengths.push_back(0.0f);
  glm::vec3 previous = from;
  float total = 0.0f;
  for (size_t seg = 0; seg < segments; ++seg) {
    for (int k = 1; k <= samples; ++k) {
      const float u = static_cast<float>(k) / static_cast<float>(samples);
      const glm::vec3 p = PointOnPath(s.points, s.pathType, seg, u);
      total += glm::length(p - previous);
      s.lengths.push_back(total);
      previous = p;
    }
  }
}

// Maps distance travelled to a curve parameter. With linear lengths 0, 1, 4 and progress 0.5, the
// distance is 2; it lies a third of the way from entry 1 to entry 2, so param is 1.33, meaning
// segment 1 at u = 0.33.
void TweenSystem::ApplyPath(Slot& s, float progress) {
  if (s.points.size() < 2) return;
  // Back and Elastic curves overshoot 0..1; a path has no points out there, so it waits at its
  // end.
  progress = std::clamp(progress, 0.0f, 1.0f);
  const size_t segments = s.points.size() - 1;
  const int samples = s.pathType == PathType::Linear ? 1 : std::max(1, s.resolution);
  const float total = s.lengths.back();
  // Find the sample interval that holds this distance, then the curve parameter within it.
  float param;  // 0 .. segments
  // With all points in one place there is no distance to search by, so progress is spread over the
  // segments.
  if (total <= 0.0f) {
    param = progress * static_cast<float>(segments);
  } else {
    const float distance = progress * total;
    auto it = std::upper_bound(s.lengths.begin(), s.lengths.end(), distance);
    // At full distance upper_bound returns the end, so the index is held at the last entry.
    size_t hi = static_cast<size_t>(std::min<std::ptrdiff_t>(it - s.lengths.begin(), s.lengths.size() - 1));
    size_t lo = hi == 0 ? 0 : hi - 1;
    const float span = s.lengths[hi] - s.lengths[lo];
    const float within = span > 0.0f ? (distance - s.lengths[lo]) / span : 0.0f;
    param = (static_cast<float>(lo) + within) / static_cast<float>(samples);
  }
  // At the path's end param equals segments; staying in the last segment gives u = 1 there.
  size_t seg = std::min(static_cast<size_t>(param), segments - 1);
  const float u = std::clamp(param - static_cast<float>(seg), 0.0f, 1.0f);
  const glm::vec3 p = PointOnPath(s.points, s.pathType, seg, u);
  s.target.write(s.target.object, glm::vec4(p, 0.0f), 0x7);
}

// Writes the value for a time without delay, counted across loops. With a duration of 2 and three
// loops, 5 s is loop 2 at local 0.5. At 6 s the loop is held at 2, so local is 1 and the tween
// rests on its end instead of wrapping to its start.
void TweenSystem::Apply(Slot& s, double elapsed) {
  int64_t loop = 0;
  float local = 1.0f;
  if (s.duration > 0.0) {
    loop = static_cast<int64_t>(std::floor((elapsed + kEpsilon) / s.duration));
    if (s.loops > 0) loop = std::min<int64_t>(loop, s.loops - 1);
    local = static_cast<float>(
        std::clamp((elapsed - static_cast<double>(loop) * s.duration) / s.duration, 0.0, 1.0));
  } else if (s.loops > 0) {
    loop = s.loops - 1;
  }
  // Mirrored before easing, so the way back retraces the same curve.
  if (s.loopType == LoopType::Yoyo && (loop % 2) == 1) local = 1.0f - local;
  float k = EaseValue(s.ease, local);
  if (s.kind == Kind::Path) {
    ApplyPath(s, k);
    return;
  }
  glm::vec4 value;
  if (s.loopType == LoopType::Incremental) {
    // Each loop continues from where the previous one ended: from 0 to 10, loop 2 at k = 0.5 gives
    // 25.
    value = s.start + (s.end - s.start) * (k + static_cast<float>(loop));
  } else {
    // The end points exactly, not within rounding of them.
    value = k == 1.0f ? s.end : (k == 0.0f ? s.start : s.start + (s.end - s.start) * k);
  }
  if (s.kind == Kind::Generic) {
    s.genericSet(value);
  } else {
    s.target.write(s.target.object, value, s.target.mask);
  }
}

// Moves a slot to an absolute time, delay included. Sequences use it for their children too, so
// the time may repeat or go backwards.
void TweenSystem::Advance(uint32_t index, double to) {
  Slot& s = slots_[index];
  if (s.killed) return;
  const double from = s.position;
  // Stored before the delay test, so that waiting time adds up from frame to frame.
  s.position = to;
  if (to < s.delay - kEpsilon && !s.started) return;
  if (!LifeOk(s)) {
    // A lost target ends the whole root, not just this child, and nothing is completed.
    rootDead_ = true;
    return;
  }
  const bool fresh = !s.started;
  if (fresh) Begin(s);

  const double loopLength = s.duration;
  const double total =
      s.loops < 0 ? std::numeric_limits<double>::infinity() : loopLength * std::max(1, s.loops);
  const bool reachedEnd = to - s.delay >= total - kEpsilon;
  // Snaps to the exact total at the end: thirty steps of 1/60 that sum just under 0.5 still apply
  // 0.5.
  const double elapsed = reachedEnd ? total : std::clamp(to - s.delay, 0.0, total);
  if (s.kind == Kind::Sequence) {
    AdvanceSequence(index, from - s.delay, elapsed, fresh);
  } else if (s.kind != Kind::Callback) {
    Apply(s, elapsed);
  }
  if (Halted()) return;
  if (s.onUpdate) s.onUpdate();
  if (Halted() || s.killed) return;
  if (reachedEnd) {
    if (!s.completed) {
      // Set before the callback, so calling Complete from inside OnComplete does not fire it a
      // second time.
      s.completed = true;
      if (s.onComplete) s.onComplete();
    }
  } else {
    s.completed = false;  // rewound by a looping parent: it may complete again
  }
}

// Splits a step into one MoveWithinLoop call per loop touched. With length 1 and restarting loops,
// 0.8 to 2.3 plays the rest of loop 0, all of loop 1, then loop 2 up to 0.3.
void TweenSystem::AdvanceSequence(uint32_t index, double from, double to, bool fresh) {
  Slot& s = slots_[index];
  const double length = s.duration;
  if (length <= 0.0) {
    // A zero-length sequence plays its children once, on its first step; the -1 lets callbacks at
    // time 0 count as crossed.
    if (fresh) MoveWithinLoop(index, -1.0, 0.0);
    return;
  }
  const int64_t lastLoop = s.loops < 0 ? std::numeric_limits<int64_t>::max() : std::max(1, s.loops) - 1;
  auto loopOf = [&](double t) {
    const double loop = std::floor((t + kEpsilon) / length);
    // The cap keeps the final moment in the last loop: at 6 s with three loops of 2 s, the result
    // is 2, not 3.
    return loop >= static_cast<double>(lastLoop) ? lastLoop : static_cast<int64_t>(loop);
  };
  // While the delay was running, from was negative.
  from = std::max(from, 0.0);
  const bool yoyo = s.loopType == LoopType::Yoyo;
  if (to < from) {
    // Only a yoyo parent moves a sequence backwards: jump within the loop it lands in.
    const int64_t loop = loopOf(to);
    const double local = to - static_cast<double>(loop) * length;
    const double a = from - static_cast<double>(loopOf(from)) * length;
    const bool backwards = yoyo && loop % 2 == 1;
    MoveWithinLoop(index, backwards ? length - a : a, backwards ? length - local : local);
    return;
  }
  int64_t first = loopOf(from);
  const int64_t last = loopOf(to);
  if (last - first > kMaxLoopsPerStep) first = last - 1;
  for (int64_t loop = first; loop <= last && !Halted(); ++loop) {
    const double base = static_cast<double>(loop) * length;
    double a = loop == first ? from - base : 0.0;
    const double b = loop == last ? to - base : length;
    if (loop == first && fresh) a = -1.0;  // callbacks at time 0 fire on the first step
    if (loop > first && !yoyo) {
      Rewind(index);
      a = -1.0;
    }
    if (yoyo && loop % 2 == 1) {
      // Odd yoyo loops run the timeline mirrored: with length 2, the step from 2.0 to 2.5 moves
      // the children from 2.0 back to 1.5.
      MoveWithinLoop(index, length - a, length - b);
    } else {
      MoveWithinLoop(index, a, b);
    }
  }
}

// Steps children in nesting order going forward and in reverse order going back. If two children
// write the same property in one step, the one visited last wins.
void TweenSystem::MoveWithinLoop(uint32_t index, double from, double to) {
  // Index-based: callbacks may nest more into other sequences, never into this one while it runs.
  const size_t count = slots_[index].children.size();
  if (to >= from) {
    for (size_t i = 0; i < count && !Halted(); ++i) {
      const Child c = slots_[index].children[i];
      Slot& child = slots_[c.index];
      if (child.killed) continue;
      if (child.kind == Kind::Callback) {
        // The range excludes from and includes to, so adjoining steps do not fire a callback
        // twice. The backward test likewise skips a callback at the turning point that has just
        // fired.
        if (from + kEpsilon < c.at && c.at <= to + kEpsilon && child.callback) child.callback();
        continue;
      }
      const double total = TotalDuration(child);
      const double local = to - c.at;
      if (local < -kEpsilon) continue;
      // Keeps a finished tween from writing its end value over a later tween of the same property.
      if (from - c.at > total && child.position >= total) continue;  // long finished
      // Clamping makes a child reach its exact end even when the step jumps far past it.
      Advance(c.index, std::clamp(local, 0.0, total));
    }
  } else {
    for (size_t i = count; i-- > 0 && !Halted();) {
      const Child c = slots_[index].children[i];
      Slot& child = slots_[c.index];
      if (child.killed) continue;
      if (child.kind == Kind::Callback) {
        if (to - kEpsilon <= c.at && c.at < from - kEpsilon && child.callback) child.callback();
        continue;
      }
      if (!child.started) continue;
      const double total = TotalDuration(child);
      // Going back, skip a child whose end is still ahead or whose start has already been passed.
      if (to > c.at + total || from < c.at) continue;
      Advance(c.index, std::clamp(to - c.at, 0.0, total));
    }
  }
}

// Writes start values back without clearing started, so the values read the first time are used
// again. For a fade from 1 to 0 followed by one from 0 to 1, it writes 0, then 1.
void TweenSystem::Rewind(uint32_t index) {
  // Latest first, so the earliest tween of a property sets its start value last.
  Slot& s = slots_[index];
  for (size_t i = s.children.size(); i-- > 0;) {
    Slot& child = slots_[s.children[i].index];
    if (child.killed) continue;
    if (child.kind == Kind::Sequence) {
      Rewind(s.children[i].index);
    } else if (child.started && child.kind != Kind::Callback) {
      if (!LifeOk(child)) {
        rootDead_ = true;
        return;
      }
      Apply(child, 0.0);
    }
    child.position = 0.0;
    // Lets the child's OnComplete fire again in the next loop.
    child.completed = false;
  }
}

void TweenSystem::Tick(double deltaTime, double unscaledDeltaTime) {
  ticking_ = true;
  // Tweens started by callbacks during this pass wait for the next frame.
  const size_t count = active_.size();
  for (size_t i = 0; i < count; ++i) {
    const uint32_t index = active_[i];
    Slot& s = slots_[index];
    // Pause is tested on roots here; nested children move with their sequence.
    if (!s.inUse || s.killed || s.parent != kNone || s.paused) continue;
    // Also catches a target destroyed during the delay, before Advance would check it.
    if (!LifeOk(s)) {
      s.killed = true;
      continue;
    }
    currentRoot_ = index;
    rootDead_ = false;
    Advance(index, s.position + (s.unscaled ? unscaledDeltaTime : deltaTime));
    // A finished root is marked killed like a dead one, and Compact then frees both.
    if (rootDead_ || s.completed) s.killed = true;
    currentRoot_ = kNone;
    rootDead_ = false;
  }
  ticking_ = false;
  Compact();
}

// Closes gaps in place and keeps the order: 4, 7, 2 with 7 killed becomes 4, 2. Nested slots leave
// the list but stay in use, since their sequence's root now frees them.
void TweenSystem::Compact() {
  size_t write = 0;
  for (size_t read = 0; read < active_.size(); ++read) {
    const uint32_t index = active_[read];
    Slot& s = slots_[index];
    if (!s.inUse || s.parent != kNone) continue;
    if (s.killed) {
      Free(index);
      continue;
    }
    active_[write++] = index;
  }
  active_.resize(write);
}

void TweenSystem::Free(uint32_t index) {
  Slot& s = slots_[index];
  // Stops a slot from entering the free list twice, which would hand it to two tweens.
  if (!s.inUse) return;
  s.inUse = false;
  s.killed = true;
  // A sequence owns its children, so the whole tree is freed with it.
  for (const Child& c : s.children) Free(c.index);
  // Let go of what the tween held (targets, captured state in callbacks) right away.
  s.target.life = Ref<Object>();
  s.link = Ref<Object>();
  s.genericGet = nullptr;
  s.genericSet = nullptr;
  s.onComplete = nullptr;
  s.onUpdate = nullptr;
  s.callback = nullptr;
  free_.push_back(index);
}

void TweenSystem::Kill(uint32_t index, bool complete) {
  Slot& s = slots_[index];
  if (s.killed) return;
  // A nested tween cannot jump to its end alone; it is just killed, and its sequence skips it
  // while keeping its length.
  if (complete && s.parent == kNone) {
    Complete(index);
    return;
  }
  s.killed = true;
}

// Runs the remaining callbacks and OnComplete before returning. An endless tween has no end to
// jump to, and one with a lost target cannot be written, so these are only killed.
void TweenSystem::Complete(uint32_t index) {
  Slot& s = slots_[index];
  if (s.killed || s.parent != kNone) return;
  if (s.loops >= 0 && LifeOk(s)) {
    // This may be called from another tween's callback, so that tween's state is saved and
    // restored for its own Advance to continue.
    const uint32_t outer = currentRoot_;
    const bool outerDead = rootDead_;
    currentRoot_ = index;
    rootDead_ = false;
    Advance(index, TotalDuration(s));
    currentRoot_ = outer;
    rootDead_ = outerDead;
  }
  slots_[index].killed = true;
}

// Searches nested children at any depth. Null never matches, though sequences without a target
// hold null.
bool TweenSystem::ContainsTarget(const Slot& s, const void* target) const {
  if (s.target.id == target && target != nullptr) return true;
  for (const Child& c : s.children) {
    if (ContainsTarget(slots_[c.index], target)) return true;
  }
  return false;
}

int TweenSystem::KillTarget(const void* target, bool complete) {
  if (!target) return 0;
  int killed = 0;
  // Completing may start new tweens on the same target; the fixed count leaves those alive. The
  // result counts roots, so a sequence with three matching tweens adds 1.
  const size_t count = active_.size();
  for (size_t i = 0; i < count; ++i) {
    const uint32_t index = active_[i];
    const Slot& s = slots_[index];
    if (!s.inUse || s.killed || s.parent != kNone || !ContainsTarget(s, target)) continue;
    Kill(index, complete);
    ++killed;
  }
  return killed;
}

// Paused and delayed tweens count as well.
bool TweenSystem::IsTweening(const void* target) const {
  for (uint32_t index : active_) {
    const Slot& s = slots_[index];
    if (s.inUse && !s.killed && s.parent == kNone && ContainsTarget(s, target)) return true;
  }
  return false;
}

void TweenSystem::KillAll() {
  for (uint32_t index : active_) {
    Slot& s = slots_[index];
    if (s.inUse && s.parent == kNone) s.killed = true;
  }
  // During a Tick the list is being walked, so the cleanup is left to the end of that pass.
  if (!ticking_) Compact();
}

// A sequence counts as one, whatever it holds.
size_t TweenSystem::activeCount() const {
  size_t n = 0;
  for (uint32_t index : active_) {
    const Slot& s = slots_[index];
    if (s.inUse && !s.killed && s.parent == kNone) ++n;
  }
  return n;
}

}  // namespace engine
