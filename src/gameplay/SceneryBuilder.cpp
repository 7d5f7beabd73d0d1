#include "gameplay/SceneryBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/random/Random.h"
#include "engine/render/ColorUtility.h"
#include "engine/render/LayerMask.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "gameplay/SceneryFollower.h"

using engine::GameObject;
using engine::Material;
using engine::Mesh;

namespace {

// Text that can't be parsed gives opaque white instead of an error.
glm::vec4 Hex(const char* text) { return engine::ColorUtility::ParseHtmlString(text).value_or(glm::vec4(1.0f)); }

// The first four colours are painted into meshes and the two night colours become material tints.
// The sky and fog entries stay as text until Hex parses them on request.
struct Palette {
  glm::vec4 ground, propA, propB, lane;
  glm::vec4 nightGround, nightProps;
  const char* skyTopDay;
  const char* skyTopNight;
  const char* dayFog;
  const char* nightFog;
};

// One palette per look; the fog colours are those of the look table.
const Palette& PaletteOf(int index) {
  static const std::array<Palette, 6> kPalettes = {{
      // 2: red canyon at dusk
      {{0.60f, 0.34f, 0.30f, 1}, {0.80f, 0.45f, 0.34f, 1}, {0.56f, 0.30f, 0.28f, 1}, {1.0f, 0.86f, 0.70f, 0.55f},
       {0.55f, 0.45f, 0.85f, 1}, {0.50f, 0.40f, 0.90f, 1}, "#E08A5A", "#120A2A", "#73403F", "#341741"},
      // 3: grey city
      {{0.34f, 0.35f, 0.42f, 1}, {0.58f, 0.60f, 0.70f, 1}, {0.44f, 0.46f, 0.55f, 1}, {0.85f, 0.92f, 1.0f, 0.55f},
       {0.55f, 0.35f, 0.75f, 1}, {0.65f, 0.40f, 0.85f, 1}, "#8F9BB8", "#160A24", "#646674", "#3E1542"},
      // 4: violet crystals
      {{0.55f, 0.34f, 0.62f, 1}, {0.88f, 0.62f, 0.97f, 1}, {0.98f, 0.78f, 0.62f, 1}, {1.0f, 0.90f, 1.0f, 0.55f},
       {0.35f, 0.28f, 0.22f, 1}, {0.45f, 0.36f, 0.30f, 1}, "#D79BE6", "#0C0806", "#A461B2", "#241711"},
      // 5: deep blue sea
      {{0.12f, 0.24f, 0.50f, 1}, {0.22f, 0.48f, 0.78f, 1}, {0.42f, 0.82f, 0.90f, 1}, {0.70f, 0.95f, 1.0f, 0.5f},
       {0.60f, 0.55f, 1.00f, 1}, {0.55f, 0.50f, 1.00f, 1}, "#2F6BC0", "#070A2E", "#1D3E7B", "#192067"},
      // 6: teal forest
      {{0.30f, 0.50f, 0.45f, 1}, {0.46f, 0.35f, 0.28f, 1}, {0.36f, 0.66f, 0.56f, 1}, {0.90f, 1.0f, 0.92f, 0.5f},
       {0.95f, 0.62f, 0.66f, 1}, {0.90f, 0.58f, 0.62f, 1}, "#9CD3CC", "#3A1E2A", "#619190", "#936164"},
      // 7: desert
      {{0.78f, 0.62f, 0.42f, 1}, {0.88f, 0.72f, 0.50f, 1}, {0.40f, 0.60f, 0.35f, 1}, {1.0f, 0.95f, 0.85f, 0.5f},
       {0.62f, 0.56f, 0.50f, 1}, {0.58f, 0.52f, 0.48f, 1}, "#F0C890", "#2A2420", "#B78D5D", "#746455"},
  }};
  // Clamping keeps the array index between 0 and 5: look 5 reads entry 3, and an index of 1 reads
  // entry 0.
  return kPalettes[static_cast<size_t>(std::clamp(index, 2, 7) - 2)];
}

// Colours a mesh: lighter at the top so shapes read against the fog.
std::shared_ptr<Mesh> Painted(std::shared_ptr<Mesh> mesh, const glm::vec4& color) {
  // Works on the mesh passed in and returns that same mesh, so a mesh must be painted before
  // pieces share it, and two shades need two meshes.
  const float minY = mesh->boundsMin().y, maxY = mesh->boundsMax().y;
  mesh->colors.clear();
  for (const auto& v : mesh->vertices) {
    // A mesh without height would divide by zero here, so it takes the top shade throughout.
    const float t = maxY > minY ? (v.y - minY) / (maxY - minY) : 1.0f;
    // Brightness runs from 0.8 at the bottom to 1.05 at the top, so 0.60 becomes 0.48 to 0.63. The
    // product can pass 1 for bright colours, hence the clamp below. The factor also scales alpha,
    // which is why alpha is put back afterwards.
    glm::vec4 c = color * (0.8f + 0.25f * t);
    c.a = color.a;
    mesh->colors.push_back(glm::clamp(c, 0.0f, 1.0f));
  }
  mesh->MarkChanged();
  return mesh;
}

// Creates one visible object on the background layer. The mesh and material are shared, not
// copied, so many pieces cost one mesh, and a change of the material's colour shows on all pieces
// that use it.
GameObject* Piece(const std::string& name, engine::Transform* parent, std::shared_ptr<Mesh> mesh,
                  const std::shared_ptr<Material>& material, glm::vec3 position, glm::vec3 scale = glm::vec3(1.0f),
                  glm::vec3 euler = glm::vec3(0.0f)) {
  GameObject* o = GameObject::Create(name, parent);
  o->SetLayer(engine::LayerMask::kBG);
  o->transform().SetLocalPosition(position);
  o->transform().SetLocalScale(scale);
  o->transform().SetLocalEulerAngles(euler);
  o->AddComponent<engine::MeshFilter>(std::move(mesh));
  o->AddComponent<engine::MeshRenderer>(material);
  return o;
}

// The fog wall: a band of fog colour over the far end of the road, opaque up to the horizon and
// fading into the sky above it.
std::shared_ptr<Mesh> FogWallMesh() {
  auto m = std::make_shared<Mesh>("FogWall");
  const float w = 400.0f;
  // Heights and alphas go together by row: solid from -30 to 1.2, down to 0.55 at 4 and gone at
  // 14. The vertices are white, so the material alone decides the fog colour.
  const float ys[4] = {-30.0f, 1.2f, 4.0f, 14.0f};
  const float alphas[4] = {1.0f, 1.0f, 0.55f, 0.0f};
  for (int row = 0; row < 4; ++row) {
    m->vertices.push_back({-w, ys[row], 0});
    m->vertices.push_back({w, ys[row], 0});
    m->colors.push_back({1, 1, 1, alphas[row]});
    m->colors.push_back({1, 1, 1, alphas[row]});
    m->uv.push_back({0, 0});
    m->uv.push_back({1, 0});
    m->normals.push_back({0, 0, -1});
    m->normals.push_back({0, 0, -1});
  }
  for (uint32_t row = 0; row < 3; ++row) {
    const uint32_t a = row * 2;
    // Two triangles join each row to the one above. Row 1 starts at vertex 2 and gives 2, 3, 5 and
    // 2, 5, 4.
    m->indices.insert(m->indices.end(), {a, a + 1, a + 3, a, a + 3, a + 2});
  }
  return m;
}

using PropMaker = std::function<void(engine::Transform*, engine::Random&, float side, float z)>;

// The function holds its own references to the meshes and materials, so they outlive MakeKit. The
// materials are also kept here because Build has to list them for tinting.
struct PropKit {
  std::shared_ptr<Material> propsA, propsB;
  PropMaker make;
};

PropKit MakeKit(int index, const Palette& p) {
  PropKit kit;
  kit.propsA = Material::Create("propsA" + std::to_string(index));
  kit.propsB = Material::Create("propsB" + std::to_string(index));
  kit.propsA->SetLit(true);
  kit.propsB->SetLit(true);
  auto a = kit.propsA, b = kit.propsB;
  switch (index) {
    case 3: {  // towers with lit window bands
      auto tower = Painted(Mesh::Cube(), p.propA);
      auto tower2 = Painted(Mesh::Cube(), p.propB);
      auto windows = Painted(Mesh::Cube(), glm::vec4(1.0f, 0.92f, 0.6f, 1.0f));
      kit.make = [=](engine::Transform* parent, engine::Random& r, float side, float z) {
        const float h = r.Range(4.0f, 14.0f), w = r.Range(2.0f, 3.5f);
        const float x = side * r.Range(3.5f, 9.0f);
        const bool firstPaint = r.value() < 0.5f;  // drawn before the shape, as the looks were made
        const bool firstShape = r.value() < 0.5f;
        Piece("tower", parent, firstShape ? tower : tower2, firstPaint ? a : b, {x, h / 2 - 0.65f, z}, {w, h, w});
        for (float y = 1.0f; y < h - 0.5f; y += 1.6f) {
          Piece("windows", parent, windows, b, {x - side * (w / 2 + 0.01f), y - 0.65f, z}, {0.02f, 0.35f, w * 0.8f});
        }
      };
      break;
    }
    case 4: {  // floating crystals and orbs
      auto crystal = Painted(Mesh::Octahedron(0.5f), p.propA);
      auto orb = Painted(Mesh::Sphere(0.5f, 14, 10), p.propB);
      auto ring = Painted(Mesh::Torus(0.5f, 0.06f), p.propA);
      kit.make = [=](engine::Transform* parent, engine::Random& r, float side, float z) {
        const float x = side * r.Range(2.5f, 9.0f);
        const float s = r.Range(0.8f, 2.2f);
        // One draw per statement: the order of a call's arguments differs between compilers.
        const float turn = r.Range(0.0f, 90.0f);
        const float lift = r.Range(0.5f, 4.0f);
        Piece("crystal", parent, crystal, a, {x, lift, z}, {s * 0.7f, s * 1.6f, s * 0.7f}, {0, turn, 0});
        if (r.value() < 0.5f) {
          const float size = r.Range(0.5f, 1.4f);
          const float height = r.Range(2.0f, 6.0f);
          Piece("orb", parent, orb, b, {x + side * 1.5f, height, z + 2}, glm::vec3(size));
        }
        if (r.value() < 0.3f) Piece("ring", parent, ring, a, {x, 3.0f, z + 1}, glm::vec3(2.5f), {0, 90, 0});
      };
      break;
    }
    case 5: {  // sea columns and rising rings
      auto column = Painted(Mesh::Cylinder(0.5f, 1.0f, 12), p.propA);
      auto ring = Painted(Mesh::Torus(0.5f, 0.08f), p.propB);
      auto bubble = Painted(Mesh::Sphere(0.5f, 10, 8), p.propB);
      kit.make = [=](engine::Transform* parent, engine::Random& r, float side, float z) {
        const float x = side * r.Range(2.5f, 8.0f);
        const float h = r.Range(2.0f, 9.0f);
        Piece("column", parent, column, a, {x, h / 2 - 0.65f, z}, {0.9f, h, 0.9f});
        Piece("ring", parent, ring, b, {x, h - 0.4f, z}, glm::vec3(1.6f), {90, 0, 0});
        if (r.value() < 0.6f) Piece("bubble", parent, bubble, b, {x - side, r.Range(1.0f, 5.0f), z + 1.5f}, glm::vec3(0.35f));
      };
      break;
    }
    case 6: {  // trees: trunk and two cones of leaves
      auto trunk = Painted(Mesh::Cylinder(0.5f, 1.0f, 8), p.propA);
      auto leaves = Painted(Mesh::Cone(0.5f, 1.0f, 10), p.propB);
      kit.make = [=](engine::Transform* parent, engine::Random& r, float side, float z) {
        const float x = side * r.Range(2.2f, 9.0f);
        const float s = r.Range(0.8f, 1.6f);
        Piece("trunk", parent, trunk, a, {x, 0.4f * s - 0.65f, z}, {0.3f * s, 0.8f * s, 0.3f * s});
        Piece("leaves", parent, leaves, b, {x, 1.5f * s - 0.65f, z}, {1.8f * s, 1.8f * s, 1.8f * s});
        Piece("leaves", parent, leaves, b, {x, 2.4f * s - 0.65f, z}, {1.3f * s, 1.4f * s, 1.3f * s});
      };
      break;
    }
    case 7: {  // dunes, pyramids and cacti
      auto pyramid = Painted(Mesh::Cone(0.5f, 1.0f, 4), p.propA);
      auto cactus = Painted(Mesh::Cylinder(0.5f, 1.0f, 8), p.propB);
      kit.make = [=](engine::Transform* parent, engine::Random& r, float side, float z) {
        if (r.value() < 0.45f) {
          const float s = r.Range(3.0f, 8.0f);
          Piece("pyramid", parent, pyramid, a, {side * r.Range(6.0f, 12.0f), s / 2 - 0.65f, z}, {s * 1.4f, s, s * 1.4f}, {0, 45, 0});
        } else {
          const float x = side * r.Range(2.2f, 6.0f);
          const float h = r.Range(1.0f, 2.2f);
          Piece("cactus", parent, cactus, b, {x, h / 2 - 0.65f, z}, {0.3f, h, 0.3f});
          Piece("arm", parent, cactus, b, {x + 0.3f, h * 0.6f - 0.65f, z}, {0.2f, h * 0.4f, 0.2f}, {0, 0, -40});
        }
      };
      break;
    }
    default: {  // 2: canyon pillars and arches
      auto rock = Painted(Mesh::Cube(), p.propA);
      auto rock2 = Painted(Mesh::Cube(), p.propB);
      kit.make = [=](engine::Transform* parent, engine::Random& r, float side, float z) {
        const float x = side * r.Range(2.5f, 9.0f);
        const float h = r.Range(1.5f, 7.0f);
        const float w = r.Range(1.0f, 2.6f);
        Piece("pillar", parent, rock, a, {x, h / 2 - 0.65f, z}, {w, h, w * 1.2f}, {0, r.Range(-20.0f, 20.0f), 0});
        Piece("cap", parent, rock2, b, {x, h - 0.5f, z}, {w * 1.5f, 0.5f, w * 1.5f}, {0, r.Range(0.0f, 45.0f), 0});
      };
      break;
    }
  }
  return kit;
}

void BuildSegment(GameObject* part, const PropKit& kit, int index, int segment) {
  // The seed depends only on look and segment (look 3, segment 1 gives 3001), so a look has the
  // same layout each time it is built, while its two segments differ. All props of a segment draw
  // from this one generator, so adding or removing a draw in a placing function shifts everything
  // placed after it.
  engine::Random r(static_cast<uint64_t>(index * 1000 + segment));
  constexpr int kPropsPerSide = 7;
  for (int side = -1; side <= 1; side += 2) {
    for (int i = 0; i < kPropsPerSide; ++i) {
      // Each side has seven slots of about 8.57 units, and a prop lands in the first 80 per cent
      // of its slot, so neighbours' z values are at least about 1.7 apart. Slot 3 with a draw of
      // 0.5 gives z = 30; the last slot ends near 58.3, inside the segment.
      const float z = (static_cast<float>(i) + r.Range(0.0f, 0.8f)) * SceneryBuilder::kSegmentLength / kPropsPerSide;
      kit.make(&part->transform(), r, static_cast<float>(side), z);
    }
  }
}

}  // namespace

glm::vec4 SceneryBuilder::SkyTop(int index, bool night) {
  const Palette& p = PaletteOf(index);
  return Hex(night ? p.skyTopNight : p.skyTopDay);
}

// The horizon takes the fog colour, so the upper edge of the fog wall blends into the sky without
// a seam.
glm::vec4 SceneryBuilder::SkyHorizon(int index, bool night) {
  const Palette& p = PaletteOf(index);
  return Hex(night ? p.nightFog : p.dayFog);
}

SceneryBuilder::Look SceneryBuilder::Build(int index, engine::Transform* parent) {
  // Settled before anything else so that names, palette, kit and random seeds all use the same
  // look.
  if (index < 2 || index > 7) index = 2;
  const Palette& p = PaletteOf(index);
  Look look;
  look.root = GameObject::Create("Scenery" + std::to_string(index), parent);

  auto groundMat = Material::Create("ground" + std::to_string(index));
  auto laneMat = Material::Create("lane" + std::to_string(index));
  laneMat->SetBlend(engine::BlendMode::Transparent);
  // The lanes have a lower queue than the fog wall, so the wall is blended over their far ends.
  laneMat->SetRenderQueue(2500);
  auto fogMat = Material::Create("fog" + std::to_string(index), Hex(p.dayFog));
  fogMat->SetBlend(engine::BlendMode::Transparent);
  // The wall already has the fog colour, so distance fog is left off for it.
  fogMat->SetFog(false);
  fogMat->SetRenderQueue(2900);

  // The ground travels with the camera (the controller moves both), so it carries what must stay
  // in view: the road, the lane markings and the fog wall.
  GameObject* ground = GameObject::Create("ground", &look.root->transform());
  ground->SetLayer(engine::LayerMask::kBG);
  // Centred at z = 50 with a length of 120, the road runs from 10 behind the ground's origin to
  // 110 ahead, well past the fog wall that hides its end.
  Piece("road", &ground->transform(), Painted(Mesh::Plane(60.0f, 120.0f, 8), p.ground), groundMat, {0, kGroundY, 50.0f});
  auto laneMesh = Painted(Mesh::Plane(0.06f, 120.0f), p.lane);
  for (float x : {-0.8f, -0.4f, 0.0f, 0.4f, 0.8f}) {
    // Raised by 0.03 so the markings don't flicker against the road surface.
    Piece("lane", &ground->transform(), laneMesh, laneMat, {x, kGroundY + 0.03f, 50.0f});
  }
  // Both this name and the parent's are looked up by SceneConfig as "ground/fog".
  Piece("fog", &ground->transform(), FogWallMesh(), fogMat, {0, 0, kFogWallZ});

  // One kit serves both segments, so tinting its two materials recolours the props of both.
  const PropKit kit = MakeKit(index, p);
  GameObject* part1 = GameObject::Create("part1", &look.root->transform());
  GameObject* part2 = GameObject::Create("part2", &look.root->transform());
  // The second segment starts where the first ends, at z = 60.
  part2->transform().SetLocalPosition({0, 0, kSegmentLength});
  BuildSegment(part1, kit, index, 1);
  BuildSegment(part2, kit, index, 2);

  // Speed lines streaming past the camera while a run plays.
  GameObject* particle = GameObject::Create("particle", &look.root->transform());
  particle->AddComponent<SceneryFollower>("BGCamera", 0.0f);
  GameObject* line = GameObject::Create("line", &particle->transform());
  line->SetLayer(engine::LayerMask::kBG);
  line->transform().SetLocalPosition({0, 1.5f, 30.0f});
  // Half a turn makes the particles fly back from 30 units ahead towards the camera.
  line->transform().SetLocalEulerAngles({0, 180, 0});
  auto* ps = line->AddComponent<engine::ParticleSystem>();
  ps->loop = true;
  ps->duration = 1.0f;
  ps->rateOverTime = 40.0f;
  ps->shape = engine::ParticleShape::Box;
  ps->shapeBox = {14.0f, 6.0f, 1.0f};
  // With the lifetimes below, a line covers between 18 * 1.0 = 18 and 26 * 1.4 = 36.4 units, and
  // at 40 per second at most about 56 are alive at once.
  ps->startSpeed = {18.0f, 26.0f};
  ps->startLifetime = {1.0f, 1.4f};
  ps->startSize = {0.06f, 0.12f};
  // In world space, lines already in flight keep their own course while the emitter moves on with
  // the camera.
  ps->simulationSpace = engine::ParticleSpace::World;
  ps->startColor = glm::vec4(1, 1, 1, 0.7f);
  ps->startColor2 = glm::vec4(p.lane.r, p.lane.g, p.lane.b, 0.5f);
  ps->SetMainTexture("spark");

  // The second prop material is a tenth darker at night, and the lanes stay white, so their
  // painted colour doesn't change. The fog material isn't in this list; it is reached through
  // SceneConfig's Fog renderer.
  look.materials = {{groundMat, p.nightGround}, {kit.propsA, p.nightProps}, {kit.propsB, p.nightProps * 0.9f},
                    {laneMat, glm::vec4(1.0f)}};
  look.materials.back().second.a = 1.0f;
  return look;
}
