/*
 * Runs a particle effect on the CPU: Step ages and moves the live particles, drops the expired
 * ones, then emits new ones from bursts and a steady rate. Three flags steer it: paused freezes
 * everything, playing keeps the effect's clock going, and emitting says whether new particles
 * still appear. Play, Stop, Pause and Clear only change flags and stored state, on this system or
 * on those found below its object; the movement happens in Step. Being enabled registers the
 * system with the RenderSystem, and being disabled removes it and drops its particles.
 */
#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSystem.h"

namespace engine {

namespace {
constexpr float kPi = 3.14159265358979f;
// Effects are decoration: a fixed seed keeps them repeatable without touching the game's generator.
constexpr uint64_t kParticleSeed = 0x5EEDu;
}  // namespace

ParticleSystem::ParticleSystem() : random_(kParticleSeed) {
  material_ = Material::Create("Particle");
  material_->SetBlend(BlendMode::Additive);
  material_->SetMainTextureName("glow");
  material_->SetFog(false);
  material_->SetDepthWrite(false);
  material_->SetRenderQueue(3000);
}

// Copies the settings but not the running state: the copy starts stopped, without particles, with
// a material of its own and the generator back at its seed. A new setting must be added to this
// list, or copies fall back to its default.
ParticleSystem::ParticleSystem(const ParticleSystem& other)
    : Cloneable<ParticleSystem>(other),
      duration(other.duration), loop(other.loop), playOnAwake(other.playOnAwake),
      startLifetime(other.startLifetime), startSpeed(other.startSpeed), startSize(other.startSize),
      startRotation(other.startRotation), angularVelocity(other.angularVelocity),
      startColor(other.startColor), startColor2(other.startColor2), gravityModifier(other.gravityModifier),
      drag(other.drag), maxParticles(other.maxParticles), simulationSpace(other.simulationSpace),
      useUnscaledTime(other.useUnscaledTime), rateOverTime(other.rateOverTime), bursts(other.bursts),
      shape(other.shape), shapeRadius(other.shapeRadius), shapeAngle(other.shapeAngle), shapeBox(other.shapeBox),
      colorStart(other.colorStart), colorEnd(other.colorEnd), sizeStart(other.sizeStart), sizeEnd(other.sizeEnd),
      onCanvas(other.onCanvas),
      material_(std::make_shared<Material>(*other.material_)),
      random_(kParticleSeed) {}

Material* ParticleSystem::material() { return material_.get(); }

void ParticleSystem::SetMainTexture(const std::string& pictureName) { material_->SetMainTextureName(pictureName); }

std::string ParticleSystem::mainTextureName() const { return material_->mainTextureName(); }

void ParticleSystem::ForEachInChildren(bool withChildren, void (*action)(ParticleSystem&)) {
  // Without a game object there is no hierarchy to search, so only this system is acted on.
  if (!withChildren || !gameObject()) {
    action(*this);
    return;
  }
  for (ParticleSystem* ps : gameObject()->GetComponentsInChildren<ParticleSystem>(true)) action(*ps);
}

void ParticleSystem::Play(bool withChildren) {
  ForEachInChildren(withChildren, [](ParticleSystem& ps) {
    // A paused system just resumes, keeping its clock and its place in the burst list. The clock
    // is rewound only when the system was not playing.
    if (ps.paused_) {
      ps.paused_ = false;
      return;
    }
    if (!ps.playing_) {
      ps.time_ = 0.0f;
      ps.emitCarry_ = 0.0f;
      ps.nextBurst_ = 0;
    }
    ps.playing_ = true;
    ps.emitting_ = true;
  });
}

void ParticleSystem::Stop(bool withChildren, bool clear) {
  // The action is a plain function pointer, so the lambdas cannot capture clear; hence one for
  // each case.
  if (clear) {
    ForEachInChildren(withChildren, [](ParticleSystem& ps) {
      ps.playing_ = ps.emitting_ = ps.paused_ = false;
      ps.particles_.clear();
    });
  } else {
    ForEachInChildren(withChildren, [](ParticleSystem& ps) { ps.playing_ = ps.emitting_ = ps.paused_ = false; });
  }
}

void ParticleSystem::Pause(bool withChildren) {
  ForEachInChildren(withChildren, [](ParticleSystem& ps) {
    if (ps.playing_) ps.paused_ = true;
  });
}

void ParticleSystem::Clear(bool withChildren) {
  ForEachInChildren(withChildren, [](ParticleSystem& ps) { ps.particles_.clear(); });
}

void ParticleSystem::Simulate(float t, bool withChildren, bool restart) {
  ForEachInChildren(withChildren, [](ParticleSystem& ps) {
    ps.particles_.clear();
    ps.time_ = 0.0f;
    ps.emitCarry_ = 0.0f;
    ps.nextBurst_ = 0;
    ps.playing_ = ps.emitting_ = false;
    ps.paused_ = false;
  });
  if (t > 0.0f) {
    Play(withChildren);
    const float step = 1.0f / 60.0f;
    // Fixed steps keep the result independent of the frame rate, and the last one is cut to fit:
    // 0.04 seconds runs as two steps of 1/60 and one of about 0.0067. Both clocks get the same
    // value, so useUnscaledTime makes no difference here.
    for (float done = 0.0f; done < t; done += step) Step(std::min(step, t - done), std::min(step, t - done));
    Pause(withChildren);
  }
  (void)restart;
}

float ParticleSystem::RandomBetween(const glm::vec2& range) {
  // Equal ends take no number from the generator, so widening a setting into a real range shifts
  // the random values that follow. Reversed ends are accepted.
  return range.x == range.y ? range.x : random_.Range(std::min(range.x, range.y), std::max(range.x, range.y));
}

void ParticleSystem::Emit(int count) {
  const glm::mat4 world = gameObject() ? transform()->localToWorldMatrix() : glm::mat4(1.0f);
  // Particles beyond maxParticles are dropped, not held back for later.
  for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i) {
    Particle p;
    glm::vec3 dir(0, 0, 1);
    glm::vec3 pos(0.0f);
    const float theta = random_.Range(0.0f, 2 * kPi);
    switch (shape) {
      case ParticleShape::Point: {
        const float z = random_.Range(-1.0f, 1.0f);
        const float r = std::sqrt(1 - z * z);
        dir = {r * std::cos(theta), r * std::sin(theta), z};
        break;
      }
      case ParticleShape::Sphere:
      case ParticleShape::Hemisphere: {
        float z = random_.Range(-1.0f, 1.0f);
        if (shape == ParticleShape::Hemisphere) z = std::abs(z);
        const float r = std::sqrt(1 - z * z);
        dir = {r * std::cos(theta), r * std::sin(theta), z};
        // The cube root spreads particles evenly through the volume, as half the radius holds only
        // an eighth of it: a draw of 0.125 lands at half the radius.
        pos = dir * shapeRadius * std::cbrt(random_.value());
        break;
      }
      case ParticleShape::Cone: {
        // At a shapeAngle of 45 a draw of 0.25 gives a spread of 0.5, about 27 degrees off the
        // axis. The start position below reuses theta, so particles lean away from the axis.
        const float spread = std::tan(glm::radians(shapeAngle)) * std::sqrt(random_.value());
        dir = glm::normalize(glm::vec3(spread * std::cos(theta), spread * std::sin(theta), 1.0f));
        pos = glm::vec3(std::cos(theta), std::sin(theta), 0.0f) * shapeRadius * std::sqrt(random_.value());
        break;
      }
      case ParticleShape::Box: {
        // One draw per statement: the order of a call's arguments differs between compilers.
        const float bz = random_.Range(-0.5f, 0.5f);
        const float by = random_.Range(-0.5f, 0.5f);
        const float bx = random_.Range(-0.5f, 0.5f);
        pos = glm::vec3(bx, by, bz) * shapeBox;
        dir = {0, 0, 1};
        break;
      }
      case ParticleShape::Circle:
        dir = {std::cos(theta), std::sin(theta), 0.0f};
        pos = dir * shapeRadius * std::sqrt(random_.value());
        break;
    }
    p.velocity = dir * RandomBetween(startSpeed);
    p.position = pos;
    // A w of 1 applies the object's translation to the position; a w of 0 leaves it out of the
    // velocity, which is only turned and scaled.
    if (simulationSpace == ParticleSpace::World) {
      p.position = glm::vec3(world * glm::vec4(pos, 1.0f));
      p.velocity = glm::vec3(world * glm::vec4(p.velocity, 0.0f));
    }
    p.lifetime = std::max(0.01f, RandomBetween(startLifetime));
    p.size = RandomBetween(startSize);
    p.rotation = RandomBetween(startRotation);
    p.angularVelocity = RandomBetween(angularVelocity);
    p.color = startColor + (startColor2 - startColor) * random_.value();
    particles_.push_back(p);
  }
}

void ParticleSystem::Step(float deltaTime, float unscaledDeltaTime) {
  if (paused_) return;
  const float dt = useUnscaledTime ? unscaledDeltaTime : deltaTime;
  if (dt <= 0.0f) return;
  // Age and move the live particles.
  const float gravity = -9.81f * gravityModifier * (onCanvas ? 100.0f : 1.0f);
  for (auto& p : particles_) {
    p.age += dt;
    p.velocity.y += gravity * dt;
    // Clamped at zero so that a long step stops a particle instead of reversing it: drag 5 over
    // 0.5 seconds would otherwise give a factor of -1.5.
    if (drag > 0.0f) p.velocity *= std::max(0.0f, 1.0f - drag * dt);
    p.position += p.velocity * dt;
    p.rotation += p.angularVelocity * dt;
  }
  particles_.erase(std::remove_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.age >= p.lifetime; }),
                   particles_.end());
  // Tested only after the particles have moved, so those left by a Stop without clear still live
  // out their time.
  if (!playing_) return;
  if (emitting_) {
    const float previous = time_;
    time_ += dt;
    // The walk ends at the first burst still to come, so bursts must be sorted by time. A step
    // from 0.50 to 0.52 fires a burst set at 0.51.
    while (nextBurst_ < bursts.size() && bursts[nextBurst_].time <= time_) {
      if (bursts[nextBurst_].time >= previous || previous == 0.0f) Emit(bursts[nextBurst_].count);
      ++nextBurst_;
    }
    // The fraction is carried over: at rate 10 a step of 0.25 seconds makes 2.5, so 2 are emitted
    // now and 3 in the next such step.
    emitCarry_ += rateOverTime * dt;
    const int whole = static_cast<int>(emitCarry_);
    emitCarry_ -= static_cast<float>(whole);
    Emit(whole);
    if (time_ >= duration) {
      if (loop) {
        // With a duration of 1, a clock at 1.02 wraps to 0.02 and the bursts before 0.02 fire at
        // once; one at exactly 0.02 is left for the next step. The lower bound avoids a division
        // by zero.
        time_ = std::fmod(time_, std::max(duration, 1e-3f));
        nextBurst_ = 0;
        while (nextBurst_ < bursts.size() && bursts[nextBurst_].time < time_) {
          Emit(bursts[nextBurst_].count);
          ++nextBurst_;
        }
      } else {
        emitting_ = false;
      }
    }
  }
  // A system that has finished emitting counts as playing until its last particle is gone.
  if (!emitting_ && particles_.empty()) playing_ = false;
}

void ParticleSystem::OnEnable() {
  RenderSystem::Get().Add(this);
  if (playOnAwake) Play(false);
}

void ParticleSystem::OnDisable() {
  RenderSystem::Get().Remove(this);
  // A hidden effect does not keep running.
  particles_.clear();
  playing_ = emitting_ = paused_ = false;
}

}  // namespace engine
