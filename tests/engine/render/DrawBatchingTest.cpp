#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>
#include <string>

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureLibrary.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "OffscreenRender.h"

using namespace engine;

namespace {

class DrawBatchingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(render.ok());
    GameObject* o = GameObject::Create("BGCamera");
    auto* camera = o->AddComponent<Camera>();
    camera->SetCullingMask(LayerMask::GetMask({"BG"}));
    camera->SetBackgroundColor({0, 0, 0, 1});
  }
  static GameObject* Place(const std::string& name, const std::shared_ptr<Mesh>& mesh, std::shared_ptr<Material> material,
                           glm::vec3 position) {
    GameObject* o = GameObject::Create(name);
    o->SetLayer(LayerMask::kBG);
    o->transform().SetLocalPosition(position);
    o->AddComponent<MeshFilter>(mesh);
    o->AddComponent<MeshRenderer>(std::move(material));
    return o;
  }
  static const FrameStats& Stats() { return RenderSystem::Get().frameStats(); }

  Engine engine;
  OffscreenRender render{engine, 180, 320};
};

TEST_F(DrawBatchingTest, CopiesOfOneMeshAndStateAreOneDrawCallWithTheirOwnColours) {
  auto cube = Mesh::Cube({0.5f, 0.5f, 0.5f});
  auto shared = Material::Create("box");
  // A 6 x 8 grid of boxes, each with a colour of its own (as notes get their own materials).
  for (int i = 0; i < 48; ++i) {
    GameObject* o = Place("box" + std::to_string(i), cube, shared, {-1.25f + 0.5f * (i % 6), -1.75f + 0.5f * (i / 6), 6.0f});
    o->GetComponent<MeshRenderer>()->material()->SetColor(i % 2 ? glm::vec4(1, 0, 0, 1) : glm::vec4(0, 1, 0, 1));
  }
  render.Frame();
  EXPECT_EQ(Stats().drawCalls, 1);
  EXPECT_EQ(Stats().instances, 48);
  EXPECT_EQ(Stats().triangles, 48 * 12);
  EXPECT_EQ(RenderSystem::Get().lastFrameStats().meshDraws, 48);
  EXPECT_GT(Stats().glWallMs, 0.0);
  // Neighbouring boxes keep their own colours: box 14 (green) and box 15 (red) around the centre.
  const glm::ivec2 green(render.width / 2 - 7, render.height / 2 + 2), red(render.width / 2 + 7, render.height / 2 + 2);
  EXPECT_TRUE(OffscreenRender::Near(render.At(green.x, green.y), {0, 255, 0})) << render.At(green.x, green.y).x;
  EXPECT_TRUE(OffscreenRender::Near(render.At(red.x, red.y), {255, 0, 0})) << render.At(red.x, red.y).y;

  // Another mesh or another state is a draw call of its own (nearest first); a texture is bound
  // once per change, not once per draw.
  Place("other mesh", Mesh::Sphere(0.3f), shared, {2, 2, 7});
  auto textured = Material::Create("textured");
  textured->SetMainTextureName("white");
  Place("other texture", cube, textured, {-2, 2, 9});
  render.Frame();
  EXPECT_EQ(Stats().drawCalls, 3);
  EXPECT_EQ(Stats().textureBinds, 2);  // the plain-colour texture and "white"
}

TEST_F(DrawBatchingTest, BlendedMeshesStayBackToFrontAcrossMeshes) {
  // Two half-transparent quads of one mesh with a quad of another mesh between them: merging the
  // first two would draw the middle one last and change the colour where all three overlap.
  auto quadA = Mesh::Quad(4, 4), quadB = Mesh::Quad(4, 4);
  auto blended = [](glm::vec4 color) {
    auto m = Material::Create("glass", color);
    m->SetBlend(BlendMode::Transparent);
    return m;
  };
  Place("far", quadA, blended({1, 0, 0, 0.5f}), {0, 0, 9});
  Place("middle", quadB, blended({0, 1, 0, 0.5f}), {0, 0, 8});
  Place("near", quadA, blended({0, 0, 1, 0.5f}), {0, 0, 7});
  render.Frame();
  EXPECT_EQ(Stats().drawCalls, 3);
  // Red, then green over it, then blue: 0.25 red, 0.25 green... (0.125, 0.25, 0.5) of full.
  const glm::ivec3 c = render.At(render.width / 2, render.height / 2);
  EXPECT_TRUE(OffscreenRender::Near(c, {32, 64, 128}, 3)) << c.x << "," << c.y << "," << c.z;

  // Neighbours in that order with the same mesh merge, and blend as before.
  GameObject::Find("middle")->SetActive(false);
  render.Frame();
  EXPECT_EQ(Stats().drawCalls, 1);
  const glm::ivec3 d = render.At(render.width / 2, render.height / 2);
  EXPECT_TRUE(OffscreenRender::Near(d, {64, 0, 128}, 3)) << d.x << "," << d.y << "," << d.z;
}

}  // namespace

namespace {

// With back faces skipped, a solid with one triangle turned the wrong way shows a hole.
TEST(ClosedSolidTest, EveryTriangleOfTheBuiltInSolidsFacesOutward) {
  struct Case {
    const char* name;
    std::shared_ptr<Mesh> mesh;
  };
  const Case cases[] = {{"cube", Mesh::Cube({1, 2, 3})},        {"sphere", Mesh::Sphere(0.5f, 14, 10)},
                        {"cylinder", Mesh::Cylinder(0.5f, 1, 12)}, {"cone", Mesh::Cone(0.5f, 1, 4)},
                        {"octahedron", Mesh::Octahedron(0.5f)},    {"star", Mesh::StarPrism()},
                        {"torus", Mesh::Torus(0.5f, 0.06f)}};
  for (const Case& c : cases) {
    EXPECT_TRUE(c.mesh->closed()) << c.name;
    const glm::vec3 centre = (c.mesh->boundsMin() + c.mesh->boundsMax()) * 0.5f;
    int wrong = 0;
    for (size_t i = 0; i + 2 < c.mesh->indices.size(); i += 3) {
      const glm::vec3 a = c.mesh->vertices[c.mesh->indices[i]], b = c.mesh->vertices[c.mesh->indices[i + 1]],
                      d = c.mesh->vertices[c.mesh->indices[i + 2]];
      const glm::vec3 facing = glm::cross(b - a, d - a);
      if (glm::length(facing) < 1e-7f) continue;  // the poles' zero-area triangles
      // Left-handed: counter-clockwise from outside means the cross product points inward. The
      // torus's tube centre stands in for the solid's centre there.
      glm::vec3 inside = centre;
      if (std::string(c.name) == "torus") {
        const glm::vec3 m = (a + b + d) / 3.0f;
        inside = glm::normalize(glm::vec3(m.x, m.y, 0.0f)) * 0.5f;
      }
      if (glm::dot(facing, inside - (a + b + d) / 3.0f) <= 0.0f) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << c.name << " of " << c.mesh->indices.size() / 3;
  }
  EXPECT_FALSE(Mesh::Quad()->closed());
  EXPECT_FALSE(Mesh::Plane(1, 1)->closed());
}

TEST_F(DrawBatchingTest, ASkyCameraIsDrawnBehindTheOpaqueSceneAndUnderItsBlendedMeshes) {
  // As the game sets it up: a sky camera with a picture on its canvas, then the scene's camera
  // clearing only depth. The sky goes in after the scene's opaque meshes, on the far plane.
  GameObject* skyObject = GameObject::Create("SkyCamera");
  auto* sky = skyObject->AddComponent<Camera>();
  sky->SetCullingMask(0);
  sky->SetDepth(-1);
  sky->SetBackgroundColor({0, 0, 0, 1});
  GameObject::Find("BGCamera")->GetComponent<Camera>()->SetClearFlags(CameraClearFlags::Depth);
  GameObject* canvasObject = GameObject::Create("BgCanvas");
  canvasObject->AddComponent<RectTransform>();
  canvasObject->AddComponent<Canvas>()->SetWorldCamera(sky);
  GameObject* picture = GameObject::Create("bg", &canvasObject->transform());
  picture->AddComponent<RectTransform>()->StretchToParent();
  picture->AddComponent<Image>("white", glm::vec4(1, 0, 0, 0.5f));
  Place("box", Mesh::Cube({1, 1, 1}), Material::Create("box", {0, 1, 0, 1}), {0, 0, 6});
  auto glass = Material::Create("glass", {0, 0, 1, 0.5f});
  glass->SetBlend(BlendMode::Transparent);
  Place("glass", Mesh::Quad(4, 20), glass, {-2, 0, 5});
  render.Frame();
  EXPECT_TRUE(OffscreenRender::Near(render.At(render.width / 2 + 5, render.height / 2), {0, 255, 0}, 2)) << "the box hides the sky";
  EXPECT_TRUE(OffscreenRender::Near(render.At(render.width - 3, 3), {128, 0, 0}, 2)) << "half red over black";
  const glm::ivec3 underGlass = render.At(3, 3);
  EXPECT_TRUE(OffscreenRender::Near(underGlass, {64, 0, 128}, 2)) << underGlass.x << "," << underGlass.y << "," << underGlass.z;
  EXPECT_EQ(RenderSystem::Get().lastFrameStats().cameras, 2);
}

TEST_F(DrawBatchingTest, MeshesWhollyOutsideTheViewAreLeftOut) {
  auto cube = Mesh::Cube({1, 1, 1});
  auto material = Material::Create("box", {1, 1, 0, 1});
  Place("behind", cube, material, {0, 0, -5});
  Place("far left", cube, material, {-40, 0, 10});
  Place("beyond the far plane", cube, material, {0, 0, 2000});
  // Scaled up, this one's corner reaches into the view though its centre lies outside.
  GameObject* big = Place("big", cube, material, {-7, 0, 10});
  big->transform().SetLocalScale({6, 6, 6});
  render.Frame();
  EXPECT_EQ(RenderSystem::Get().lastFrameStats().culled, 3);
  EXPECT_EQ(RenderSystem::Get().lastFrameStats().meshDraws, 1);
  EXPECT_TRUE(OffscreenRender::Near(render.At(1, render.height / 2), {255, 255, 0})) << render.At(1, render.height / 2).x;
}

TEST_F(DrawBatchingTest, AMirroredSolidShowsItsNearFaces) {
  // Lit boxes side by side, the right one mirrored: with back faces skipped, a mirrored box whose
  // winding were taken as is would show its far face, which the light does not reach.
  auto material = Material::Create("solid", {1, 1, 1, 1});
  material->SetLit(true);
  Place("box", Mesh::Cube({1, 1, 1}), material, {-1, 0, 6});
  Place("mirrored", Mesh::Cube({1, 1, 1}), material, {1, 0, 6})->transform().SetLocalScale({-1, 1, 1});
  render.Frame();
  const glm::ivec3 plain = render.At(render.width / 2 - 27, render.height / 2);
  const glm::ivec3 mirrored = render.At(render.width / 2 + 27, render.height / 2);
  EXPECT_GT(plain.x, 170) << "the near face is lit";
  EXPECT_TRUE(OffscreenRender::Near(plain, mirrored, 2)) << plain.x << " / " << mirrored.x;
}

}  // namespace

namespace {

double PolygonArea(const std::vector<glm::vec2>& p) {
  double area = 0.0;
  for (size_t i = 0; i < p.size(); ++i) {
    const glm::vec2 a = p[i], b = p[(i + 1) % p.size()];
    area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  return std::abs(area) / 2;
}

// Inside a convex polygon (either winding), edges included.
bool Inside(const std::vector<glm::vec2>& p, glm::vec2 q) {
  int sign = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const glm::vec2 a = p[i], b = p[(i + 1) % p.size()];
    const float cross = (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
    if (std::abs(cross) < 1e-6f) continue;
    const int s = cross > 0 ? 1 : -1;
    if (sign != 0 && s != sign) return false;
    sign = s;
  }
  return true;
}

TEST(VisibleOutlineTest, HoldsEveryVisibleTexelWithRoomForFilteringAndCutsTheEmptyCorners) {
  Engine engine;
  struct Case {
    const char* picture;
    double largestShare;  // of the whole square
  };
  for (const Case& c : {Case{"spark", 0.62}, Case{"star", 0.85}, Case{"glow", 0.9}, Case{"white", 1.0}}) {
    auto texture = TextureLibrary::Get().GetTexture(c.picture);
    ASSERT_TRUE(texture) << c.picture;
    const std::vector<glm::vec2>& outline = texture->VisibleOutline();
    ASSERT_EQ(outline.size(), 8u) << c.picture;
    const float w = static_cast<float>(texture->width()), h = static_cast<float>(texture->height());
    int outside = 0;
    for (int y = 0; y < texture->height(); ++y) {
      for (int x = 0; x < texture->width(); ++x) {
        if (texture->GetPixel(x, y).a <= 0.0f) continue;
        // The texel and the two around it that filtering at mipmap level 1 reads.
        for (glm::vec2 corner : {glm::vec2(x - 2, y - 2), glm::vec2(x + 3, y - 2), glm::vec2(x - 2, y + 3), glm::vec2(x + 3, y + 3)}) {
          const glm::vec2 clamped = glm::clamp(corner, glm::vec2(0.0f), glm::vec2(w, h));
          outside += Inside(outline, clamped / glm::vec2(w, h)) ? 0 : 1;
        }
      }
    }
    EXPECT_EQ(outside, 0) << c.picture;
    EXPECT_LE(PolygonArea(outline), c.largestShare) << c.picture;
  }
  // A picture with nothing visible has nothing to draw.
  Texture empty("empty", 8, 8);
  EXPECT_TRUE(empty.VisibleOutline().empty());
  // The outline follows changed pixels.
  Texture dot("dot", 16, 16);
  dot.SetPixel(8, 8, glm::vec4(1.0f));
  EXPECT_LT(PolygonArea(dot.VisibleOutline()), 0.3);
  dot.Fill(glm::vec4(1.0f));
  EXPECT_NEAR(PolygonArea(dot.VisibleOutline()), 1.0, 1e-6);
}

}  // namespace
