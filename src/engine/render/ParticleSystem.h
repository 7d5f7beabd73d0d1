#pragma once
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/random/Random.h"

namespace engine {

class Material;

enum class ParticleShape { Point, Sphere, Hemisphere, Cone, Box, Circle };
enum class ParticleSpace { Local, World };

struct ParticleBurst {
  float time = 0.0f;
  int count = 10;
};

// One particle alive in a system, in the system's simulation space.
struct Particle {
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};
  glm::vec4 color{1.0f};
  float size = 1.0f;
  float rotation = 0.0f;       // degrees, around the view axis
  float angularVelocity = 0.0f;
  float age = 0.0f;
  float lifetime = 1.0f;
};

// A CPU particle effect: emission over time and in bursts from a shape, gravity, colour and size
// over lifetime, drawn as camera-facing quads with the main texture. Its randomness comes from a
// generator of its own, so effects never disturb the game's random sequence.
class ParticleSystem : public Cloneable<ParticleSystem> {
 public:
  ParticleSystem();
  ParticleSystem(const ParticleSystem& other);

  // Main settings.
  float duration = 1.0f;
  bool loop = false;
  bool playOnAwake = false;
  glm::vec2 startLifetime{1.0f, 1.0f};   // random between the two
  glm::vec2 startSpeed{1.0f, 2.0f};
  glm::vec2 startSize{0.1f, 0.2f};
  glm::vec2 startRotation{0.0f, 0.0f};
  glm::vec2 angularVelocity{0.0f, 0.0f};
  glm::vec4 startColor{1.0f};
  glm::vec4 startColor2{1.0f};           // a random mix of startColor and startColor2
  float gravityModifier = 0.0f;
  float drag = 0.0f;
  int maxParticles = 200;
  ParticleSpace simulationSpace = ParticleSpace::Local;
  bool useUnscaledTime = false;
  // Emission.
  float rateOverTime = 10.0f;
  std::vector<ParticleBurst> bursts;
  // Shape.
  ParticleShape shape = ParticleShape::Sphere;
  float shapeRadius = 0.5f;
  float shapeAngle = 25.0f;              // cone half angle, degrees
  glm::vec3 shapeBox{1.0f};
  // Over lifetime: colour multiplied from colorStart to colorEnd, size factor from sizeStart to sizeEnd.
  glm::vec4 colorStart{1.0f};
  glm::vec4 colorEnd{1.0f, 1.0f, 1.0f, 0.0f};
  float sizeStart = 1.0f;
  float sizeEnd = 1.0f;
  // In canvas units instead of world units when the effect sits on a canvas.
  bool onCanvas = false;

  // Drawing: a material whose main texture is the particle picture (additive by default).
  Material* material();
  void SetMainTexture(const std::string& pictureName);
  std::string mainTextureName() const;

  void Play(bool withChildren = true);
  // Stops emitting; live particles finish unless clear is asked for.
  void Stop(bool withChildren = true, bool clear = false);
  void Pause(bool withChildren = true);
  void Clear(bool withChildren = true);
  // Resets to time 0 with no particles (a restart is Simulate(0, true, true) then Play()).
  void Simulate(float t, bool withChildren = true, bool restart = true);
  bool isPlaying() const { return playing_; }
  bool isPaused() const { return paused_; }
  bool isEmitting() const { return playing_ && emitting_; }
  bool isStopped() const { return !playing_ && particles_.empty(); }
  bool IsAlive() const { return playing_ || !particles_.empty(); }
  float time() const { return time_; }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  const std::vector<Particle>& particles() const { return particles_; }

  // Advances the simulation; called by the render system once per frame.
  void Step(float deltaTime, float unscaledDeltaTime);

  void OnEnable() override;
  void OnDisable() override;

 private:
  void Emit(int count);
  void ForEachInChildren(bool withChildren, void (*action)(ParticleSystem&));
  float RandomBetween(const glm::vec2& range);

  std::shared_ptr<Material> material_;
  std::vector<Particle> particles_;
  Random random_;
  float time_ = 0.0f;
  float emitCarry_ = 0.0f;
  size_t nextBurst_ = 0;
  bool playing_ = false;
  bool paused_ = false;
  bool emitting_ = false;
};

}  // namespace engine
