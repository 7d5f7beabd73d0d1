/*
 * Flies a note toward the player, draws it apart from where it is judged, and plays out its hit,
 * miss or parking. A life begins with InitNote and ends in NoteReset, which hands the note back to
 * the spawner's pool. Trigger starts the reaction to a hit: some notes park at once, others first
 * fly off through NoteJump, and a multi-hit note is held while delayed repeats count it down.
 * Delayed callbacks compare the life_ they captured with the current one, so they do nothing once
 * the note has been parked or reused.
 */
#include "gameplay/NoteObject.h"

#include "gameplay/SoundManager.h"
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/random/Random.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "gameplay/GameManager.h"
#include "gameplay/GameSceneRes.h"
#include "gameplay/NoteManager.h"
#include "gameplay/Run.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"

namespace {
// Where parked notes wait, far behind the player and out of every contact.
const glm::vec3 kParkPosition{0.0f, -0.55f, -50.0f};
}  // namespace

void NoteObject::Awake() {
  noteRenderer = gameObject()->GetComponent<engine::MeshRenderer>();
  filter = gameObject()->GetComponent<engine::MeshFilter>();
}

bool NoteObject::BecomesCoin(bool lastHit) const {
  return GameManager::Instance() && GameManager::Instance()->run().HitBecomesCoin(Type, lastHit);
}

// Repeat waits and tween times are divided by this value, so a speed of zero or less, or a missing
// spawner, counts as 1.
float NoteObject::CurrentSongSpeed() {
  const float s = NoteManager::Instance() ? NoteManager::Instance()->SongSpeed : 1.0f;
  return s > 0.0f ? s : 1.0f;
}

// Starts a new life on a fresh or pooled object. The note must already stand at its start
// position: when the flight scale is not 1, the last step reads its depth to work out where to
// draw it.
void NoteObject::InitNote(int index, const NoteData& data) {
  ++life_;
  parked_ = false;
  Index = index;
  Type = data.Type;
  Length = data.Length;
  HitInterval = data.HitInterval;
  MoveSpeed = data.MoveSpeed;
  if (GameSceneRes* res = GameSceneRes::Instance()) res->ApplyNoteLook(*this);
  hitIndex = 0;
  IsCanTouch = IsCanMove = true;
  if (auto* collider = gameObject()->GetComponent<engine::Collider>()) collider->ResetMotion();
  // Another note flight draws the note elsewhere (or not yet) from its first frame on.
  NoteManager* spawner = NoteManager::Instance();
  if (spawner && spawner->flightScale != 1.0f && Type != NoteType::Coin) {
    DrawAhead(NoteSpeed * CurrentSongSpeed() * spawner->NoteMoveSpeed);
  }
}

void NoteObject::Update() {
  GameManager* game = GameManager::Instance();
  if (!IsCanMove || !game || !game->IsPlay) return;
  FlightStep(static_cast<float>(engine::Time::Get().deltaTime()));
}

void NoteObject::FlightStep(float dt) {
  engine::Transform& t = gameObject()->transform();
  glm::vec3 p = t.localPosition();
  float dx = 0.0f;
  // The sweep turns round at x = -0.6 and 0.6. dx is subtracted below, so with a positive
  // MoveSpeed a direction of -1 carries the note toward +x; moveFlag keeps the heading between the
  // two edges.
  if (MoveSpeed != 0.0f) {
    if (p.x <= -0.6f) moveFlag = true;
    float direction;
    if (p.x >= 0.6f) {
      moveFlag = false;
      direction = 1.0f;
    } else {
      direction = moveFlag ? -1.0f : 1.0f;
    }
    dx = MoveSpeed * dt * direction;
  }
  // Coins ignore song speed and NoteMoveSpeed and cover 20 units a second. Another note at song
  // speed 1.5 and NoteMoveSpeed 1 covers 30, which is 0.5 in a step of 1/60 s.
  const float dz = Type == NoteType::Coin
                       ? dt * NoteSpeed
                       : dt * NoteSpeed * CurrentSongSpeed() *
                             (NoteManager::Instance() ? NoteManager::Instance()->NoteMoveSpeed : 1.0f);
  p -= glm::vec3(dx, 0.0f, dz);
  t.SetLocalPosition(p);
  DrawAhead(dt > 0.0f ? dz / dt : 0.0f);

  const float depth = NoteManager::Instance() ? NoteManager::Instance()->WorldDepth(p) : t.position().z;
  // A bomb goes dead at depth -1, ahead of the check at -2, so it never counts as a miss. A coin
  // turns untouchable at -2 without posting NoteMiss.
  if (depth <= kBombDeadDepth && Type == NoteType::Boom) IsCanTouch = false;
  if (IsCanTouch && depth <= kMissDepth) {
    IsCanTouch = false;
    if (Type != NoteType::Boom && Type != NoteType::Coin) {
      EventManager<GameSceneEvent, NoteObject*>::PostNotification(GameSceneEvent::NoteMiss, this, this);
    }
  }
  if (depth <= kParkDepth) NoteReset();
}

// At depth 31 with a flight scale of 2, DrawnDepth gives 1 + 30 / 2 = 16, so along is -15. At
// speed 20 with a visual offset of 50 ms, ahead is 20 / 2 * 0.05 = 0.5, and the note is drawn at
// 15.5.
void NoteObject::DrawAhead(float depthSpeed) {
  NoteManager* spawner = NoteManager::Instance();
  if (!noteRenderer || !spawner) return;
  // Coins keep their own flight; a note that stands (hit, held, parked) is drawn where it is.
  const float scale = Type == NoteType::Coin || depthSpeed == 0.0f ? 1.0f : spawner->flightScale;
  // Drawn at the player's flight: its speed over the scale, its depth from the sight stretched.
  const float ahead = depthSpeed / scale * static_cast<float>(spawner->visualOffsetMs) * 0.001f;
  float along = 0.0f;
  if (scale != 1.0f) {
    const float z = gameObject()->transform().localPosition().z;
    along = spawner->DrawnDepth(z) - z;
  }
  DrawAt(along - ahead);
}

void NoteObject::DrawAt(float depthOffset) {
  NoteManager* spawner = NoteManager::Instance();
  if (!noteRenderer || !spawner) return;
  noteRenderer->SetDrawOffset(spawner->WorldDirection(glm::vec3(0.0f, 0.0f, depthOffset)));
  // A shorter flight starts nearer: until its note gets there it is not drawn.
  const float drawn = gameObject()->transform().localPosition().z + depthOffset;
  // With a flight scale of 0.5 and no visual offset, a note at depth 31 would be drawn at 61 and
  // stays hidden until its own depth is down to about 16.
  const bool shown = Type == NoteType::Coin || spawner->flightScale == 1.0f || drawn <= spawner->noteInitialPos.z + kShowMargin;
  if (noteRenderer->enabled() != shown) noteRenderer->SetEnabled(shown);
}

void NoteObject::Trigger() {
  switch (Type) {
    case NoteType::Normal:
    case NoteType::Slider:
      if (!BecomesCoin(false)) {
        NoteJump();
      } else {
        EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::GetCoin, this);
        NoteReset();
      }
      break;
    case NoteType::Star:
      EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::AddStar, this);
      NoteReset();
      break;
    case NoteType::MoreHit:
      MoreHit();
      break;
    case NoteType::Boom:
      Boom();
      break;
    case NoteType::Coin:
      EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::GetCoin, this);
      NoteReset();
      break;
  }
}

// Counts one hit per call, first contact and repeats alike. With Length 3 the calls leave 2, 1 and
// 0: the first two enlarge the note and schedule another, the third ends it. Stopping the note
// also clears isCanRoll, which NoteJump or NoteReset sets again during play.
void NoteObject::MoreHit() {
  if (IsCanMove) {
    IsCanMove = false;
    DrawAhead(0.0f);
    if (GameManager::Instance()) GameManager::Instance()->isCanRoll = false;
  }
  Length -= 1;
  if (Length <= 0) {
    if (!BecomesCoin(true)) {
      NoteJump();
    } else {
      EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::GetCoin, this);
      NoteReset();
    }
    return;
  }
  if (GameSceneRes* res = GameSceneRes::Instance(); res && res->MoreHitTextureCount() > 0) {
    if (hitIndex >= res->MoreHitTextureCount()) hitIndex = 0;
    res->ApplyMoreHitTexture(*this, hitIndex);
  }
  hitIndex += 1;
  gameObject()->transform().SetLocalScale(gameObject()->transform().localScale() * 1.2f);
  ScheduleRepeat();
}

// HitInterval is in milliseconds and shrinks with the song speed: 300 at speed 1.5 waits 0.2 s. A
// repeat is not judged by distance; it posts NotePerfect, then NoteTrigger for the next count.
void NoteObject::ScheduleRepeat() {
  const double wait = HitInterval / CurrentSongSpeed() * 0.001;
  const uint64_t life = life_;
  engine::Engine::Get().delays().After(
      wait,
      [this, life] {
        if (life != life_ || !IsCanTouch) return;
        EventManager<GameSceneEvent, NoteType>::PostNotification(GameSceneEvent::NotePerfect, this, Type);
        EventManager<GameSceneEvent, NoteObject*>::PostNotification(GameSceneEvent::NoteTrigger, this, this);
      },
      engine::Ref<engine::Object>(this));
}

void NoteObject::Boom() {
  SoundManager::PlayEffect("bomb");
  if (GameManager::Instance()) GameManager::Instance()->SubFeverEnergy(5);
  EventManager<GameSceneEvent, int>::PostNotification(GameSceneEvent::MinusHP, this, 1);
  NoteReset();
}

void NoteObject::NoteJump() {
  GameManager* game = GameManager::Instance();
  if (Type == NoteType::MoreHit && game && !game->isCanRoll && game->IsPlay) game->isCanRoll = true;
  moveFlag = true;
  IsCanTouch = IsCanMove = false;
  DrawAhead(0.0f);
  const float s = CurrentSongSpeed();
  engine::Random fallback;
  engine::Random& random = NoteManager::Instance() ? NoteManager::Instance()->flourishRandom : fallback;
  // The flight off: shrink, spin and fly up and away, then vanish and park.
  const float side = gameObject()->transform().localPosition().x > 0.0f ? 360.0f : -360.0f;
  const float spin = static_cast<float>(random.Range(0, 360));
  const float x = random.Range(-2.0f, 2.0f);
  const float y = Type == NoteType::Normal ? random.Range(1.2f, 1.3f) : random.Range(2.1f, 2.3f);
  jumpTarget_ = {x, y, 5.0f};
  jumpEuler_ = {0.0f, side, spin};
  engine::Transform* t = &gameObject()->transform();
  const uint64_t life = life_;
  // Move and first shrink last 0.8 s over the song speed and the final shrink 0.1 s more, matching
  // the 0.9 s turn. At speed 2 that is 0.4 + 0.05 = 0.45 s.
  engine::Tween::Scale(t, 0.1f, 0.8f / s);
  engine::Tween::LocalRotate(t, jumpEuler_, 0.9f / s);
  engine::Tween::Move(t, jumpTarget_, 0.8f / s).OnComplete([this, t, s, life] {
    if (life != life_) return;
    engine::Tween::Scale(t, 0.0f, 0.1f / s).OnComplete([this, t, life] {
      if (life != life_) return;
      NoteReset();
      // Rotation and scale are restored after NoteReset has killed the tweens, so none of them can
      // overwrite these values.
      t->SetLocalEulerAngles(glm::vec3(0.0f));
      t->SetLocalScale(glm::vec3(0.2f));
    });
  });
}

void NoteObject::NoteReset() {
  ++life_;
  // A note parked mid-flight must not be moved by its old flight once it is handed out again.
  engine::Tween::KillTarget(&gameObject()->transform());
  moveFlag = true;
  IsCanTouch = IsCanMove = false;
  DrawAhead(0.0f);
  // Parked once per life: a note queued twice would be handed out twice at the same time.
  if (!parked_) {
    parked_ = true;
    if (NoteManager* spawner = NoteManager::Instance()) spawner->ReturnToPool(this);
  }
  gameObject()->transform().SetPosition(kParkPosition);
  if (auto* collider = gameObject()->GetComponent<engine::Collider>()) collider->ResetMotion();
  GameManager* game = GameManager::Instance();
  // A held multi-hit note can end without NoteJump, for instance as a coin, so isCanRoll is given
  // back here too.
  if (Type == NoteType::MoreHit && game && !game->isCanRoll && game->IsPlay) game->isCanRoll = true;
}
