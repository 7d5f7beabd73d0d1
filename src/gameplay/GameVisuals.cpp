/*
 * Makes the game's visuals out of generated meshes, materials, particle bursts and text instead of
 * loaded assets. Local helpers create the nodes, and the public builders hang components on them
 * and return the new object or fill one passed in. Movement comes from functions, not keyframes:
 * animator states and the finish animation's poser get the current time and set positions, angles,
 * scales and alpha from it. These functions reach their targets by child path or captured pointer,
 * so the hierarchy built here must keep its names and outlive them.
 */
#include "gameplay/GameVisuals.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/tween/Ease.h"
#include "engine/anim/Animator.h"
#include "engine/anim/SkeletonAnimation.h"
#include "engine/core/GameObject.h"
#include "engine/render/LayerMask.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Texture.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/FontLibrary.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "gameplay/JudgementLabel.h"
#include "gameplay/SightFollower.h"

using engine::GameObject;

namespace {

// A negative layer leaves the object on the layer it was created with.
GameObject* Node(const std::string& name, engine::Transform* parent, glm::vec3 at = glm::vec3(0.0f), int layer = -1) {
  GameObject* o = GameObject::Create(name, parent);
  o->transform().SetLocalPosition(at);
  if (layer >= 0) o->SetLayer(layer);
  return o;
}

// Mesh and material are shared pointers, so several nodes may hold the same one, as the finish
// stars do; a change to a shared material then shows on all of them.
GameObject* MeshNode(const std::string& name, engine::Transform* parent, std::shared_ptr<engine::Mesh> mesh,
                     std::shared_ptr<engine::Material> material, glm::vec3 at, glm::vec3 scale, int layer) {
  GameObject* o = Node(name, parent, at, layer);
  o->transform().SetLocalScale(scale);
  o->AddComponent<engine::MeshFilter>(std::move(mesh));
  o->AddComponent<engine::MeshRenderer>(std::move(material));
  return o;
}

GameObject* UiNode(const std::string& name, engine::Transform* parent, glm::vec2 at, glm::vec2 size) {
  GameObject* o = Node(name, parent, glm::vec3(0.0f), engine::LayerMask::kUI);
  auto* rt = o->AddComponent<engine::RectTransform>();
  rt->SetSizeDelta(size);
  rt->SetAnchoredPosition(at);
  return o;
}


}  // namespace

// Kinds without a case of their own get the light blue of the default.
glm::vec4 GameVisuals::NoteColor(NoteType type) {
  switch (type) {
    case NoteType::Star: return {1.0f, 0.85f, 0.25f, 1};
    case NoteType::Slider: return {0.4f, 1.0f, 0.55f, 1};
    case NoteType::MoreHit: return {0.75f, 0.45f, 1.0f, 1};
    case NoteType::Boom: return {0.95f, 0.25f, 0.2f, 1};
    case NoteType::Coin: return {1.0f, 0.8f, 0.2f, 1};
    default: return {0.3f, 0.85f, 1.0f, 1};
  }
}

// At a note scale of 0.2, the default block's 0.8 comes out as 0.16 in the world. Resizing the
// note therefore means revisiting these numbers.
std::shared_ptr<engine::Mesh> GameVisuals::NoteMesh(NoteType type) {
  // Sizes for a note scaled to 0.2: about a lane wide.
  switch (type) {
    case NoteType::Star: return engine::Mesh::StarPrism(0.6f, 0.26f, 0.3f);
    case NoteType::Slider: return engine::Mesh::Octahedron(0.55f);
    case NoteType::MoreHit: return engine::Mesh::Cube(glm::vec3(0.85f, 0.85f, 0.4f));
    case NoteType::Boom: return engine::Mesh::Sphere(0.45f, 16, 12);
    case NoteType::Coin: return engine::Mesh::Cylinder(0.45f, 0.12f, 20);
    default: return engine::Mesh::Cube(glm::vec3(0.8f, 0.8f, 0.35f));
  }
}

std::shared_ptr<engine::Material> GameVisuals::NoteMaterial(NoteType type) {
  // Indexed by the numeric value of NoteType, so the order must match the enum. A new kind needs
  // its own entry: a missing one would be a null pointer.
  static const char* kTextures[kNoteTypeCount] = {"note_normal", "note_star", "note_slider",
                                                  "note_morehit", "note_boom", "note_coin"};
  auto material = engine::Material::Create(std::string("note_") + std::to_string(static_cast<int>(type)));
  material->SetMainTextureName(kTextures[static_cast<int>(type)]);
  material->SetLit(true);
  // Notes stay readable in the fog: the scenery fades, the notes do not.
  material->SetFog(false);
  return material;
}

// The object stays at its parent's origin; whoever uses it places it, as BuildPlayerCharacter does
// for the muzzle flash.
GameObject* GameVisuals::HitEffect(const std::string& name, const glm::vec4& color, bool fever, engine::Transform* parent) {
  GameObject* o = Node(name, parent, glm::vec3(0.0f), engine::LayerMask::kNote);
  auto* ps = o->AddComponent<engine::ParticleSystem>();
  ps->duration = 0.4f;
  ps->rateOverTime = 0.0f;
  // With a rate of 0 all sparks come from this one burst at time 0: 36 in fever, 22 otherwise.
  ps->bursts = {{0.0f, fever ? 36 : 22}};
  ps->shape = engine::ParticleShape::Sphere;
  ps->shapeRadius = 0.05f;
  ps->startSpeed = fever ? glm::vec2(2.0f, 4.0f) : glm::vec2(1.2f, 2.6f);
  ps->startLifetime = {0.25f, 0.5f};
  ps->startSize = fever ? glm::vec2(0.1f, 0.2f) : glm::vec2(0.06f, 0.14f);
  ps->drag = 3.0f;
  ps->startColor = color;
  ps->startColor2 = fever ? glm::vec4(1.0f, 0.6f, 0.2f, 1.0f) : glm::vec4(1.0f);
  // In world space, sparks already in flight stay where they are when the effect object is moved
  // to the next hit.
  ps->simulationSpace = engine::ParticleSpace::World;
  ps->SetMainTexture("spark");
  return o;
}

// Sizes and speeds are in canvas units here, which is why they are so much larger than those in
// HitEffect.
GameObject* GameVisuals::ComboEffect(const std::string& name, const std::string& word, const glm::vec4& color,
                                     engine::Transform* parent) {
  GameObject* o = UiNode(name, parent, {0, 300}, {300, 100});
  auto* ps = o->AddComponent<engine::ParticleSystem>();
  ps->duration = 0.6f;
  ps->rateOverTime = 0.0f;
  ps->bursts = {{0.0f, 14}};
  ps->shape = engine::ParticleShape::Circle;
  ps->shapeRadius = 30.0f;
  ps->startSpeed = {120.0f, 260.0f};
  ps->startLifetime = {0.3f, 0.6f};
  ps->startSize = {14.0f, 26.0f};
  ps->drag = 2.0f;
  ps->startColor = color;
  ps->SetMainTexture("star");
  GameObject* label = UiNode("Word", &o->transform(), {0, 0}, {300, 100});
  auto* text = label->AddComponent<engine::Text>(word, 52, color);
  text->SetFontStyle(engine::FontStyle::Bold);
  text->SetAlignment(engine::TextAnchor::MiddleCenter);
  // The word starts out hidden, and its node has to exist before JudgementLabel is added to the
  // parent.
  text->SetAlpha(0.0f);
  o->AddComponent<JudgementLabel>();
  return o;
}

GameObject* GameVisuals::FeverUIEffect(engine::Transform* parent) {
  GameObject* o = UiNode("FeverUI", parent, {0, 0}, {400, 30});
  auto* ps = o->AddComponent<engine::ParticleSystem>();
  ps->duration = 0.5f;
  ps->rateOverTime = 0.0f;
  ps->bursts = {{0.0f, 12}};
  ps->shape = engine::ParticleShape::Box;
  // As wide as the 400 unit fever bar of the HUD, so sparks rise along its whole length.
  ps->shapeBox = {400.0f, 20.0f, 1.0f};
  ps->startSpeed = {40.0f, 120.0f};
  ps->startLifetime = {0.3f, 0.5f};
  ps->startSize = {10.0f, 20.0f};
  ps->startColor = {1.0f, 0.6f, 0.2f, 1.0f};
  ps->SetMainTexture("collect_fever");
  return o;
}

GameObject* GameVisuals::TapStar(engine::Transform* parent) {
  GameObject* o = UiNode("ui_tapstar", parent, {0, 0}, {60, 60});
  auto* ps = o->AddComponent<engine::ParticleSystem>();
  ps->duration = 0.5f;
  ps->rateOverTime = 0.0f;
  ps->bursts = {{0.0f, 8}};
  ps->shape = engine::ParticleShape::Circle;
  ps->shapeRadius = 4.0f;
  ps->startSpeed = {60.0f, 140.0f};
  // All stars are born at time 0 and live 0.5 s at most, so the last one is gone when the 0.5 s
  // duration ends.
  ps->startLifetime = {0.35f, 0.5f};
  ps->startSize = {16.0f, 28.0f};
  // The range spans zero, so stars spin either way, by up to 90 degrees within the longest life.
  ps->angularVelocity = {-180.0f, 180.0f};
  ps->startColor = {1.0f, 0.95f, 0.5f, 1.0f};
  ps->sizeEnd = 0.3f;
  ps->SetMainTexture("star");
  return o;
}

// The gun has two levels on purpose: SightFollower works on "Gun", while the animator poses
// "Gun/Model" below it. Posing "Gun" directly would make aim and recoil overwrite each other.
void GameVisuals::BuildPlayerCharacter(GameObject* player) {
  // The gun sits low in the view and swings with the hit volume.
  GameObject* gun = Node("Gun", &player->transform(), {0.0f, 0.3f, 3.0f}, engine::LayerMask::kNote);
  gun->transform().SetLocalScale(glm::vec3(0.7f));
  gun->AddComponent<SightFollower>("NoteSpace/CheckObj", 0.6f);
  auto body = engine::Material::Create("gun_body", {0.85f, 0.88f, 0.95f, 1});
  body->SetLit(true);
  body->SetFog(false);
  auto accent = engine::Material::Create("gun_accent", {0.3f, 0.85f, 1.0f, 1});
  accent->SetLit(true);
  accent->SetFog(false);
  GameObject* model = Node("Model", &gun->transform(), glm::vec3(0.0f), engine::LayerMask::kNote);
  MeshNode("Body", &model->transform(), engine::Mesh::Cube(), body, {0, 0, 0}, {0.16f, 0.1f, 0.3f}, engine::LayerMask::kNote);
  GameObject* barrel = MeshNode("Barrel", &model->transform(), engine::Mesh::Cylinder(0.5f, 1.0f, 12), accent, {0, 0.02f, 0.22f},
                                {0.05f, 0.25f, 0.05f}, engine::LayerMask::kNote);
  // The cylinder's axis is y, so it is turned to point along z. That is also why the barrel's
  // length is the y part of its scale, 0.25.
  barrel->transform().SetLocalEulerAngles({90, 0, 0});
  MeshNode("Grip", &model->transform(), engine::Mesh::Cube(), body, {0, -0.08f, -0.08f}, {0.07f, 0.14f, 0.07f},
           engine::LayerMask::kNote);
  // Starts from the ordinary hit sparks and then tones them down to 8 slow ones. Local space keeps
  // them at the muzzle while the gun swings. The flash sits at z 0.36, just ahead of the barrel's
  // end at 0.22 + 0.125 = 0.345.
  GameObject* flash = HitEffect("MuzzleFlash", {1.0f, 0.9f, 0.5f, 1}, false, &model->transform());
  flash->transform().SetLocalPosition({0, 0.02f, 0.36f});
  auto* flashPs = flash->GetComponent<engine::ParticleSystem>();
  flashPs->bursts = {{0.0f, 8}};
  flashPs->startSpeed = {0.3f, 0.8f};
  flashPs->simulationSpace = engine::ParticleSpace::Local;

  auto controller = std::make_shared<engine::AnimatorController>();
  auto& idle = controller->AddState("Idle", 2.0f, true);
  // Time runs from 0 to 1 over the state, so the sine completes one whole cycle per loop and joins
  // without a jump. Setting the angles to zero clears any tilt left by a recoil.
  idle.sample = [](GameObject& o, float t) {
    if (engine::Transform* m = o.transform().Find("Gun/Model")) {
      m->SetLocalPosition({0, 0.01f * std::sin(t * 6.2831853f), 0});
      m->SetLocalEulerAngles({0, 0, 0});
    }
  };
  // Returns a pose function holding its own copy of `kick`, so two states can share the motion at
  // different strengths and still run after this builder has returned.
  auto recoil = [](float kick) {
    return [kick](GameObject& o, float t) {
      engine::Transform* m = o.transform().Find("Gun/Model");
      if (!m) return;
      // The kick rises in a straight line over the first fifth and eases back over the rest. At t
      // = 0.6, for example, SmoothStep(0.5) is 0.5 and k is 0.5; at t = 1 it is 0 and the gun is
      // back at rest.
      const float k = t < 0.2f ? t / 0.2f : 1.0f - engine::SmoothStep((t - 0.2f) / 0.8f);
      m->SetLocalPosition({0, 0.02f * k, -kick * k});
      // At full kick the tilt is 12.5 degrees for 0.05 and 22.5 degrees for 0.09.
      m->SetLocalEulerAngles({-25.0f * kick * 10.0f * k, 0, 0});
      // The flash depends on the state being sampled at exactly 0 when it is entered; later
      // samples of the same shot must not fire it again.
      if (t == 0.0f) {
        if (engine::Transform* f = m->Find("MuzzleFlash")) f->gameObject()->GetComponent<engine::ParticleSystem>()->Play();
      }
    };
  };
  // Both attacks play once and name "Idle" as the state that follows, so the gun returns to its
  // sway by itself.
  controller->AddState("Attk2", 0.22f, false, "Idle").sample = recoil(0.05f);
  controller->AddState("Attk3", 0.28f, false, "Idle").sample = recoil(0.09f);
  controller->AddTransition("", "Attk2", "Attk2");
  controller->AddTransition("", "Attk3", "Attk3");
  // Triggers are fired on the player object, so its animator poses the gun below it.
  player->AddComponent<engine::Animator>(controller);
}

// The quad takes its width from the rasterised texture so that letters keep their proportions: a
// texture five times as wide as high gives 1.7 by 0.34. Without a texture the ratio falls back to
// 4 and the quad has only its plain colour.
GameObject* GameVisuals::TextQuad(const std::string& name, const std::string& text, float height, const glm::vec4& color,
                                  engine::Transform* parent) {
  auto& fonts = engine::FontLibrary::Get();
  auto texture = fonts.Rasterize({text}, 96, engine::FontStyle::Bold, 1);
  const float aspect = texture ? static_cast<float>(texture->width()) / static_cast<float>(texture->height()) : 4.0f;
  auto material = engine::Material::Create(name, color);
  material->SetBlend(engine::BlendMode::Transparent);
  material->SetFog(false);
  // The quad is mostly transparent, and writing depth would let its empty areas hide things drawn
  // later behind it.
  material->SetDepthWrite(false);
  material->SetRenderQueue(3100);
  if (texture) material->SetMainTexture(texture);
  // The quad faces the camera (which looks along +z): flip it so the text reads left to right.
  auto mesh = engine::Mesh::Quad(aspect * height, height);
  // Only v is mirrored, so 0.25 becomes 0.75 while u stays the same. The array is edited in place,
  // so the mesh has to be marked as changed afterwards.
  for (auto& uv : mesh->uv) uv = glm::vec2(uv.x, 1.0f - uv.y);
  mesh->MarkChanged();
  return MeshNode(name, parent, mesh, material, glm::vec3(0.0f), glm::vec3(1.0f), engine::LayerMask::kNote);
}

// Both words are built up front, and the skin chosen later decides which one shows. An existing
// "Animation" child is reused; otherwise one is made.
void GameVisuals::BuildFinishAnimation(GameObject* fullCombo) {
  engine::Transform* holder = fullCombo->transform().Find("Animation");
  GameObject* animationObject = holder ? holder->gameObject() : Node("Animation", &fullCombo->transform());
  GameObject* full = TextQuad("FullComboWord", "FULL COMBO", 0.34f, {1.0f, 0.85f, 0.3f, 1}, &animationObject->transform());
  GameObject* clear = TextQuad("AllClearWord", "ALL CLEAR", 0.34f, {0.5f, 0.9f, 1.0f, 1}, &animationObject->transform());
  auto starMaterial = engine::Material::Create("finish_star", {1.0f, 0.9f, 0.35f, 1});
  starMaterial->SetFog(false);
  auto starMesh = engine::Mesh::StarPrism(0.12f, 0.05f, 0.03f);
  GameObject* ring = Node("Stars", &animationObject->transform(), glm::vec3(0.0f), engine::LayerMask::kNote);
  for (int i = 0; i < 8; ++i) {
    // Eight stars 45 degrees apart on an ellipse: star 0 is at (1.25, 0), star 2 at (0, 0.6).
    const float a = 6.2831853f * static_cast<float>(i) / 8.0f;
    MeshNode("Star", &ring->transform(), starMesh, starMaterial, {std::cos(a) * 1.25f, std::sin(a) * 0.6f, 0}, glm::vec3(1.0f),
             engine::LayerMask::kNote);
  }
  auto data = std::make_shared<engine::SkeletonData>();
  // The data holds only the length and the skin names; the poser below supplies all of the motion.
  data->animations = {{"animation", 2.5f}};
  data->skins = {"default", "full_combo", "all_combo"};
  auto* skeleton = animationObject->AddComponent<engine::SkeletonAnimation>();
  skeleton->SetSkeletonData(data);
  skeleton->startingAnimation = "animation";
  skeleton->initialSkinName = "full_combo";
  // The captured pointers are children of the object that owns the skeleton, so they must not be
  // destroyed separately while it can still pose.
  skeleton->poser = [full, clear, ring](engine::SkeletonAnimation& s) {
    // Any skin other than "all_combo", including "default", shows FULL COMBO.
    const bool isFull = s.skin() != "all_combo";
    full->SetActive(isFull);
    clear->SetActive(!isFull);
    engine::TrackEntry* e = s.GetCurrent(0);
    // Progress from 0 to 1, with the lower bound on the duration preventing a division by zero.
    // With no track playing it is 1, the finished pose. The word grows to 1.2 by t = 0.25, which
    // is 0.625 s of the 2.5 s, and settles at 1.0 by t = 0.5.
    const float t = e ? std::min(1.0f, e->trackTime / std::max(e->duration, 0.01f)) : 1.0f;
    // Pop in with an overshoot, the stars circling outwards.
    const float pop = t < 0.25f ? engine::SmoothStep(t / 0.25f) * 1.2f : 1.2f - 0.2f * engine::SmoothStep(std::min(1.0f, (t - 0.25f) / 0.25f));
    (isFull ? full : clear)->transform().SetLocalScale(glm::vec3(pop));
    ring->transform().SetLocalEulerAngles({0, 0, t * 120.0f});
    // The ring grows from 0.4 to 1.2 in the first half, then holds its size while it goes on
    // turning to 120 degrees.
    ring->transform().SetLocalScale(glm::vec3(0.4f + 0.8f * engine::SmoothStep(std::min(1.0f, t * 2.0f))));
  };
  // Comes after the data, names and poser are set, since it starts the animation from them. The
  // object is then switched off until the finish needs it.
  skeleton->Initialize(true);
  animationObject->SetActive(false);
}

void GameVisuals::BuildCountdown(GameObject* countdown) {
  GameObject* label = UiNode("Number", &countdown->transform(), {0, 0}, {300, 200});
  auto* text = label->AddComponent<engine::Text>("", 150, glm::vec4(1.0f));
  text->SetFontStyle(engine::FontStyle::Bold);
  text->SetAlignment(engine::TextAnchor::MiddleCenter);
  auto controller = std::make_shared<engine::AnimatorController>();
  // Hides the number before the start and again after the count, by alpha alone; the object stays
  // active so its animator keeps running.
  controller->AddState("Idle", 1.0f, true).sample = [](GameObject& o, float) {
    if (auto* t = o.GetComponentInChildren<engine::Text>(true)) t->SetAlpha(0.0f);
  };
  // Three numbers of a second each and "GO" for the last half second: the 3.5 s before the start.
  controller->AddState("Count", 3.5f, false, "Idle").sample = [](GameObject& o, float t) {
    auto* label = o.GetComponentInChildren<engine::Text>(true);
    if (!label) return;
    // Turns the state's 0 to 1 time back into seconds. At t = 0.5 that is 1.75 s: step 1 shows
    // "2", and 0.75 into that second the alpha is 1 - 0.6 * 0.75 = 0.55.
    const float seconds = t * 3.5f;
    const int step = std::min(3, static_cast<int>(seconds));
    label->SetText(step < 3 ? std::to_string(3 - step) : "GO");
    const float within = seconds - static_cast<float>(step);
    label->SetAlpha(1.0f - 0.6f * within);
    // Each number starts at 1.4 times its size and shrinks to normal within the first third of its
    // second.
    label->transform()->SetLocalScale(glm::vec3(1.4f - 0.4f * engine::SmoothStep(std::min(1.0f, within * 3.0f))));
  };
  // Leaves from "Idle" only, so there is no transition that restarts a count already running.
  controller->AddTransition("Idle", "Start", "Count");
  countdown->AddComponent<engine::Animator>(controller);
}

// The node names are a contract: the loop number is looked up at "Endless/Text" below the returned
// root. The "1" is just the starting text.
GameObject* GameVisuals::EndlessBanner(engine::Transform* parent) {
  GameObject* root = UiNode("EndlessBanner", parent, {0, 200}, {720, 160});
  GameObject* endless = UiNode("Endless", &root->transform(), {0, 0}, {720, 160});
  auto* bg = endless->AddComponent<engine::Image>("start_hint");
  bg->SetType(engine::Image::Type::Sliced);
  bg->SetRaycastTarget(false);
  GameObject* title = UiNode("Title", &endless->transform(), {0, 30}, {700, 60});
  auto* t = title->AddComponent<engine::Text>("ENDLESS", 48, glm::vec4(1.0f, 0.85f, 0.3f, 1.0f));
  t->SetFontStyle(engine::FontStyle::Bold);
  t->SetAlignment(engine::TextAnchor::MiddleCenter);
  GameObject* text = UiNode("Text", &endless->transform(), {0, -35}, {700, 60});
  text->AddComponent<engine::Text>("1", 44)->SetAlignment(engine::TextAnchor::MiddleCenter);
  return root;
}
