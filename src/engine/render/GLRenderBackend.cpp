/*
 * Turns one frame's camera passes, meshes and triangle batches into OpenGL calls. A frame runs
 * from BeginFrame through camera passes and their draws to EndFrame; Present or ReadPixels then
 * take the picture from the frame's framebuffer. A stretch between BeginScene and EndScene goes to
 * a second target of its own size, which is then stretched over the frame. Draws share three kinds
 * of state: the cache of GL settings, the clears still waiting, and the current pass. GPU copies
 * of meshes and textures are made at first use, remade when the source's revision changes, and
 * freed after a spell without use.
 */
#include "engine/render/GLRenderBackend.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include <GL/gl.h>
#include <GL/glext.h>
#include <glm/gtc/type_ptr.hpp>

#include "engine/io/Log.h"
#include "engine/render/Mesh.h"
#include "engine/render/ProgramCache.h"
#include "engine/render/Texture.h"

namespace engine {

namespace {

// Linear fog on the distance along the view, as the scenery expects: full colour before `start`,
// only fog colour beyond `end`.
constexpr const char* kFogGlsl = R"(
uniform bool uFogOn;
uniform vec4 uFogColor;
uniform vec2 uFogRange;
vec3 applyFog(vec3 color, float dist) {
  if (!uFogOn) return color;
  float f = clamp((uFogRange.y - dist) / max(uFogRange.y - uFogRange.x, 0.0001), 0.0, 1.0);
  return mix(uFogColor.rgb, color, f);
}
)";

// The attribute locations must match the pointers set in Upload. A mat4 takes four locations, so
// iModel fills 4 to 7 and iColor follows at 8. The view looks down -z, so negating viewPos.z gives
// a positive distance for the fog.
constexpr const char* kMeshVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in mat4 iModel;
layout(location = 8) in vec4 iColor;
layout(location = 9) in vec4 iTexST;
uniform mat4 uView, uProjection;
out vec2 vUv; out vec4 vColor; out vec3 vNormal; out float vDist; flat out vec4 vTint;
void main() {
  vec4 viewPos = uView * iModel * vec4(aPos, 1.0);
  vDist = -viewPos.z;
  vUv = aUv * iTexST.xy + iTexST.zw;
  vColor = aColor;
  vTint = iColor;
  vNormal = mat3(iModel) * aNormal;
  gl_Position = uProjection * viewPos;
}
)";

// The head is kept apart from the body so that the fog functions can be joined between them: the
// version line must come first, and applyFog must be declared before main calls it.
constexpr const char* kMeshFsHead = R"(#version 330 core
in vec2 vUv; in vec4 vColor; in vec3 vNormal; in float vDist; flat in vec4 vTint;
uniform sampler2D uTexture;
uniform bool uUseTexture, uLit;
uniform vec4 uAmbient;
uniform vec3 uLightDir;
out vec4 fragColor;
)";

// Light runs from the ambient colour up to full. With an ambient of 0.3, a face turned away from
// the light (d = 0) keeps 0.3 of its colour, one at d = 0.5 gets 0.3 + 0.7 * 0.5 = 0.65, and one
// facing it gets 1.0.
constexpr const char* kMeshFsBody = R"(
void main() {
  vec4 c = vTint * vColor;
  if (uUseTexture) c *= texture(uTexture, vUv);
  if (uLit) {
    float d = max(dot(normalize(vNormal), -normalize(uLightDir)), 0.0);
    c.rgb *= uAmbient.rgb + (1.0 - uAmbient.rgb) * d;
  }
  fragColor = vec4(applyFog(c.rgb, vDist), c.a);
}
)";

// With uFarPlane on, z is set to w, so the depth after the divide is exactly 1, the farthest
// value. Such a batch shows where the depth buffer still holds its cleared value and stays behind
// everything nearer.
constexpr const char* kBatchVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uProjection;
uniform mat4 uView;
uniform bool uFarPlane;
out vec2 vUv; out vec4 vColor; out float vDist;
void main() {
  vec4 viewPos = uView * vec4(aPos, 1.0);
  vDist = -viewPos.z;
  vUv = aUv; vColor = aColor;
  gl_Position = uProjection * viewPos;
  if (uFarPlane) gl_Position.z = gl_Position.w;
}
)";

constexpr const char* kBatchFsHead = R"(#version 330 core
in vec2 vUv; in vec4 vColor; in float vDist;
uniform sampler2D uTexture;
uniform bool uUseTexture, uAlphaTexture;
out vec4 fragColor;
)";

// An alpha texture gives just its coverage: its colour channels are replaced by 1, so the vertex
// colour alone sets the hue.
constexpr const char* kBatchFsBody = R"(
void main() {
  vec4 c = vColor;
  if (uUseTexture) {
    vec4 t = texture(uTexture, vUv);
    c *= uAlphaTexture ? vec4(1.0, 1.0, 1.0, t.a) : t;
  }
  fragColor = vec4(applyFog(c.rgb, vDist), c.a);
}
)";

// Entries not drawn for this many frames are freed (old text pictures, destroyed meshes).
constexpr int64_t kEvictAfterFrames = 120;

// Floats per instance: model matrix, colour, texture scale and offset.
constexpr int kInstanceFloats = 24;

// The steady clock never jumps when the system time is changed, so differences between two
// readings are true durations.
double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Adds the wall time of one backend call to the frame's total.
class GLRenderBackend::CallTimer {
 public:
  // Keeps a reference to the total and adds to it on destruction, so the total must outlive the
  // timer. Two timers alive at once on the same total would count the shared time twice.
  explicit CallTimer(double& total) : total_(total), start_(NowSeconds()) {}
  ~CallTimer() { total_ += NowSeconds() - start_; }
  CallTimer(const CallTimer&) = delete;
  CallTimer& operator=(const CallTimer&) = delete;

 private:
  double& total_;
  double start_;
};

namespace {

// A program that lacks one of the names gets -1 for it, and GL ignores a glUniform call on
// location -1, so both programs can share one struct. Leaves no program bound, without telling the
// state cache; a caller in mid-frame has to correct the cache itself.
void LocateUniforms(GLuint p, GLRenderBackend::Uniforms& u) {
  u.view = glGetUniformLocation(p, "uView");
  u.projection = glGetUniformLocation(p, "uProjection");
  u.texture = glGetUniformLocation(p, "uTexture");
  u.useTexture = glGetUniformLocation(p, "uUseTexture");
  u.alphaTexture = glGetUniformLocation(p, "uAlphaTexture");
  u.fogOn = glGetUniformLocation(p, "uFogOn");
  u.fogColor = glGetUniformLocation(p, "uFogColor");
  u.fogRange = glGetUniformLocation(p, "uFogRange");
  u.lit = glGetUniformLocation(p, "uLit");
  u.lightDir = glGetUniformLocation(p, "uLightDir");
  u.ambient = glGetUniformLocation(p, "uAmbient");
  u.farPlane = glGetUniformLocation(p, "uFarPlane");
  // Every program samples unit 0, the only unit used.
  glUseProgram(p);
  glUniform1i(u.texture, 0);
  glUseProgram(0);
}

}  // namespace

GLRenderBackend::GLRenderBackend() : GLRenderBackend(ProgramCache::DefaultFolder()) {}

// Needs a current GL context, since it links a program and creates GL objects at once.
GLRenderBackend::GLRenderBackend(const std::filesystem::path& programCacheFolder)
    : programs_(std::make_unique<ProgramCache>(programCacheFolder)) {
  // The batch program draws the panels and the loading screen of the first frame; the mesh
  // program waits for the first mesh.
  batchProgram_ = programs_->Link("batch", kBatchVs, std::string(kBatchFsHead) + kFogGlsl + kBatchFsBody);
  LocateUniforms(batchProgram_, batchU_);
  glActiveTexture(GL_TEXTURE0);

  glGenBuffers(1, &instanceVbo_);
  glGenVertexArrays(1, &batchVao_);
  glGenBuffers(1, &batchVbo_);
  // The vertex array records the buffer bound at the time of each glVertexAttribPointer call, so
  // batchVbo_ must be bound before the pointers are set. DrawTriangles later replaces the buffer's
  // contents without setting the layout again.
  glBindVertexArray(batchVao_);
  glBindBuffer(GL_ARRAY_BUFFER, batchVbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(DrawVertex), reinterpret_cast<void*>(offsetof(DrawVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(DrawVertex), reinterpret_cast<void*>(offsetof(DrawVertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(DrawVertex), reinterpret_cast<void*>(offsetof(DrawVertex, color)));
  glBindVertexArray(0);

  // One white pixel stands in when a draw has no texture, so the sampler's unit still has a valid
  // texture bound. The nearest filter matters: GL's default minifying filter expects mipmaps, and
  // without them this texture would be incomplete.
  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &whiteTexture_);
  glBindTexture(GL_TEXTURE_2D, whiteTexture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// The GL context must still be current here. The frame's framebuffer lives in loose fields and is
// deleted by hand, while the scene's goes through ReleaseTarget, which does nothing if no scene
// was ever begun.
GLRenderBackend::~GLRenderBackend() {
  for (auto& [id, m] : meshes_) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ebo);
  }
  for (auto& [id, t] : textures_) glDeleteTextures(1, &t.name);
  glDeleteTextures(1, &whiteTexture_);
  glDeleteBuffers(1, &batchVbo_);
  glDeleteBuffers(1, &instanceVbo_);
  glDeleteVertexArrays(1, &batchVao_);
  if (fbo_) {
    glDeleteFramebuffers(1, &fbo_);
    glDeleteRenderbuffers(1, &colorRb_);
    glDeleteRenderbuffers(1, &depthRb_);
  }
  ReleaseTarget(scene_);
  if (meshProgram_) glDeleteProgram(meshProgram_);
  glDeleteProgram(batchProgram_);
}

void GLRenderBackend::EnsureMeshProgram() {
  if (meshProgram_) return;
  meshProgram_ = programs_->Link("mesh", kMeshVs, std::string(kMeshFsHead) + kFogGlsl + kMeshFsBody);
  LocateUniforms(meshProgram_, meshU_);
  // LocateUniforms has just unbound the program behind the cache's back. Without this reset,
  // UseProgram could take the earlier program for still bound and skip a bind that is needed.
  state_.program = 0;
}

// Uniform values stay with their program object, so batches drawn between two meshes don't disturb
// them. The camera, fog and light values are therefore sent once per pass, at its first mesh, and
// later meshes just rebind the program.
void GLRenderBackend::UseMeshProgramForPass() {
  EnsureMeshProgram();
  UseProgram(meshProgram_);
  if (!meshPassPending_) return;
  meshPassPending_ = false;
  SetPassUniforms(meshU_, pass_.fog, pass_.view, pass_.projection);
  glUniform3fv(meshU_.lightDir, 1, glm::value_ptr(pass_.lightDirection));
  glUniform4fv(meshU_.ambient, 1, glm::value_ptr(pass_.ambient));
}

// Resetting the struct to zeros makes a second release harmless and tells EnsureTarget that the
// target must be built again.
void GLRenderBackend::ReleaseTarget(Target& target) {
  if (!target.fbo) return;
  glDeleteFramebuffers(1, &target.fbo);
  glDeleteRenderbuffers(1, &target.color);
  glDeleteRenderbuffers(1, &target.depth);
  target = Target{};
}

// Returns early, without binding anything, when the size already fits; after a rebuild the new
// framebuffer is left bound. Callers therefore bind the one they want themselves. An incomplete
// framebuffer is logged and the frame goes on.
void GLRenderBackend::EnsureTarget(Target& target, int width, int height) {
  if (target.fbo && width == target.width && height == target.height) return;
  ReleaseTarget(target);
  target.width = width;
  target.height = height;
  glGenFramebuffers(1, &target.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
  glGenRenderbuffers(1, &target.color);
  glBindRenderbuffer(GL_RENDERBUFFER, target.color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target.color);
  glGenRenderbuffers(1, &target.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, target.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, target.depth);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    Log::Error("Render", "offscreen framebuffer incomplete");
  }
}

// Lends the frame's loose fields to EnsureTarget as a Target and copies them back, because a
// resize replaces the names as well as the size.
void GLRenderBackend::EnsureFramebuffer(int width, int height) {
  Target frame{fbo_, colorRb_, depthRb_, width_, height_};
  EnsureTarget(frame, width, height);
  fbo_ = frame.fbo;
  colorRb_ = frame.color;
  depthRb_ = frame.depth;
  width_ = frame.width;
  height_ = frame.height;
}

// Redirects the draws that follow to the scene target until EndScene. The size is held to at least
// 1 by 1, since a framebuffer with an empty attachment is incomplete. The viewport is left to the
// next BeginCamera.
void GLRenderBackend::BeginScene(int width, int height) {
  CallTimer timer(wallSeconds_);
  // Clears asked for so far have not reached the frame yet; they go to the scene instead, which
  // the composite covers the frame with.
  EnsureTarget(scene_, std::max(1, width), std::max(1, height));
  glBindFramebuffer(GL_FRAMEBUFFER, scene_.fbo);
  inScene_ = true;
  sceneUsed_ = frame_;
}

void GLRenderBackend::EndScene() {
  if (!inScene_) return;
  CallTimer timer(wallSeconds_);
  // The scene target is still bound, so a scene in which nothing was drawn gets its colour clear
  // before it is copied. Flushed after the switch, the clear would land on the frame instead.
  FlushClear(false);
  inScene_ = false;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, scene_.fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
  // Stretches the scene over the whole frame. Just colour is copied, as GL allows linear filtering
  // for colour but not for depth.
  glBlitFramebuffer(0, 0, scene_.width, scene_.height, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glViewport(0, 0, width_, height_);
  // The frame's depth was never cleared; a later camera that tests depth finds it cleared.
  pendingColorClear_ = false;
  pendingDepthClear_ = true;
  ++stats_.drawCalls;
}

// The time total is zeroed before the timer starts, so this call's own time counts towards the new
// frame. The clear asked for at the end waits like any other, and a first camera that clears
// colour replaces its black.
void GLRenderBackend::BeginFrame(int width, int height) {
  stats_ = FrameStats{};
  wallSeconds_ = 0.0;
  CallTimer timer(wallSeconds_);
  ++frame_;
  // Another user of the context (the window's present, a screenshot) may have changed anything.
  state_ = StateCache{};
  inScene_ = false;
  EnsureFramebuffer(width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glViewport(0, 0, width, height);
  glDisable(GL_CULL_FACE);
  state_.cull = 0;
  RequestClear(true, glm::vec4(0, 0, 0, 1), true);
}

// A later colour replaces the earlier one, but depth requests add up: a camera that doesn't clear
// depth leaves the frame's own depth clear waiting.
void GLRenderBackend::RequestClear(bool color, const glm::vec4& clearColor, bool depth) {
  if (color) {
    // A colour clear covers whatever was drawn before it, so an earlier pending one is moot.
    pendingColorClear_ = true;
    pendingClearColor_ = clearColor;
  }
  pendingDepthClear_ = pendingDepthClear_ || depth;
}

// Carries out the waiting clears on whichever framebuffer is bound, so it must run before a draw
// and before a change of target. When depth isn't needed, the depth clear stays waiting for a
// later draw. Alpha is cleared to 1 whatever the requested colour holds.
void GLRenderBackend::FlushClear(bool depthNeeded) {
  GLbitfield mask = 0;
  if (pendingColorClear_) {
    glClearColor(pendingClearColor_.r, pendingClearColor_.g, pendingClearColor_.b, 1.0f);
    mask |= GL_COLOR_BUFFER_BIT;
    pendingColorClear_ = false;
  }
  if (pendingDepthClear_ && depthNeeded) {
    // glClear obeys the depth mask. After a draw that left depth writes off, the clear would have
    // no effect on depth, so writes are switched on first and the cache is told.
    if (state_.depthMask != 1) {
      glDepthMask(GL_TRUE);
      state_.depthMask = 1;
    }
    mask |= GL_DEPTH_BUFFER_BIT;
    pendingDepthClear_ = false;
  }
  if (mask) glClear(mask);
}

// Draws nothing itself. The pass is copied because later draws read its matrices, fog and light,
// and ApplyScissor reads its viewport.
void GLRenderBackend::BeginCamera(const CameraPass& pass) {
  CallTimer timer(wallSeconds_);
  pass_ = pass;
  glViewport(pass.viewport.x, pass.viewport.y, pass.viewport.z, pass.viewport.w);
  // Clears cover the whole framebuffer (no scissor), so a waiting one keeps its meaning until a
  // draw flushes it.
  RequestClear(pass.clearColor, pass.clear, pass.clearDepth);
  // The mesh program's camera uniforms hold for every mesh of this pass; set at its first mesh.
  meshPassPending_ = true;
}

// glUniform calls act on the bound program, so the program that owns these locations must be in
// use already.
void GLRenderBackend::SetPassUniforms(const Uniforms& u, const FogParams& fog, const glm::mat4& view, const glm::mat4& projection) {
  glUniformMatrix4fv(u.view, 1, GL_FALSE, glm::value_ptr(view));
  glUniformMatrix4fv(u.projection, 1, GL_FALSE, glm::value_ptr(projection));
  glUniform4fv(u.fogColor, 1, glm::value_ptr(fog.color));
  glUniform2f(u.fogRange, fog.start, fog.end);
}

// Returns the GPU copy of a mesh, sending the data again when the revision differs. Stamping
// lastUsed even on a hit keeps a mesh in use from being evicted. The reference holds until the
// entry is erased, which happens in Evict at the end of a frame.
GLRenderBackend::GpuMesh& GLRenderBackend::Upload(const Mesh& mesh) {
  GpuMesh& g = meshes_[mesh.id()];
  g.lastUsed = frame_;
  if (g.vao && g.revision == mesh.revision()) return g;
  ++stats_.uploads;
  const bool fresh = !g.vao;
  if (fresh) {
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ebo);
  }
  // Interleaved position, normal, uv, colour.
  const size_t n = mesh.vertices.size();
  // Twelve floats per vertex: 3 + 3 + 2 + 4. Arrays shorter than the positions are filled in with
  // an upward normal, a zero uv and white, which leaves the tint unchanged.
  std::vector<float> data(n * 12);
  for (size_t i = 0; i < n; ++i) {
    float* v = &data[i * 12];
    const glm::vec3 p = mesh.vertices[i];
    const glm::vec3 nn = i < mesh.normals.size() ? mesh.normals[i] : glm::vec3(0, 1, 0);
    const glm::vec2 uv = i < mesh.uv.size() ? mesh.uv[i] : glm::vec2(0.0f);
    const glm::vec4 c = i < mesh.colors.size() ? mesh.colors[i] : glm::vec4(1.0f);
    const float values[12] = {p.x, p.y, p.z, nn.x, nn.y, nn.z, uv.x, uv.y, c.r, c.g, c.b, c.a};
    std::memcpy(v, values, sizeof values);
  }
  // The index buffer binding is stored in the bound vertex array, so this must come before the
  // index buffer is bound; otherwise another mesh would lose its indices.
  BindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint32_t)), mesh.indices.data(),
               GL_STATIC_DRAW);
  // The layout is recorded once. A later upload refills the same buffers under the same names, so
  // the recorded pointers stay right.
  if (fresh) {
    const GLsizei stride = 12 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8 * sizeof(float)));
    // Per instance, from the shared instance buffer: four matrix columns, colour, texture transform.
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    const GLsizei istride = kInstanceFloats * sizeof(float);
    // Fills locations 4 to 9 with four floats each, 16 bytes apart: k = 4 is the colour at byte 64
    // and k = 5 the texture transform at byte 80. A divisor of 1 moves them on once per instance
    // rather than per vertex.
    for (int k = 0; k < 6; ++k) {
      const GLuint location = static_cast<GLuint>(4 + k);
      glEnableVertexAttribArray(location);
      glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, istride, reinterpret_cast<void*>(static_cast<uintptr_t>(k * 4 * sizeof(float))));
      glVertexAttribDivisor(location, 1);
    }
  }
  g.revision = mesh.revision();
  g.indexCount = static_cast<int>(mesh.indices.size());
  return g;
}

void GLRenderBackend::UseProgram(uint32_t program) {
  if (state_.program == program) return;
  glUseProgram(program);
  state_.program = program;
  ++stats_.programBinds;
}

void GLRenderBackend::BindVertexArray(uint32_t vao) {
  if (state_.vao == vao) return;
  glBindVertexArray(vao);
  state_.vao = vao;
}

// Binds the texture, or the white pixel for null, sending its pixels first if the revision
// changed. The upload needs the texture bound, so it binds and updates the cache itself; the check
// at the end then finds the name in place and doesn't bind or count it twice.
void GLRenderBackend::BindTexture(const Texture* texture) {
  uint32_t name = whiteTexture_;
  if (texture) {
    GpuTexture& g = textures_[texture->id()];
    g.lastUsed = frame_;
    if (!g.name) glGenTextures(1, &g.name);
    name = g.name;
    if (g.revision != texture->revision()) {
      glBindTexture(GL_TEXTURE_2D, g.name);
      state_.texture = g.name;
      ++stats_.textureBinds;
      ++stats_.uploads;
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width(), texture->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   texture->pixels().data());
      glGenerateMipmap(GL_TEXTURE_2D);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      const GLint wrap = texture->repeat() ? GL_REPEAT : GL_CLAMP_TO_EDGE;
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
      g.revision = texture->revision();
    }
  }
  if (state_.texture == name) return;
  glBindTexture(GL_TEXTURE_2D, name);
  state_.texture = name;
  ++stats_.textureBinds;
}

// Changes just the settings that differ from the cache; unknown ones hold -1, which matches no
// mode, so they are set at first use.
void GLRenderBackend::ApplyBlend(BlendMode blend, bool depthTest, bool depthWrite) {
  const int mode = static_cast<int>(blend);
  if (state_.blend != mode) {
    if (blend == BlendMode::Opaque) {
      glDisable(GL_BLEND);
    } else {
      glEnable(GL_BLEND);
      if (blend == BlendMode::Additive) {
        // Additive light adds to the colour and leaves the target's alpha as it was.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
      } else {
        // Alpha has its own factors so that an opaque target stays opaque: 0.5 drawn over 1.0
        // gives 0.5 + 1.0 * 0.5 = 1.0, where the colour factors would give 0.75.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      }
    }
    state_.blend = mode;
  }
  if (state_.depthTest != static_cast<int>(depthTest)) {
    if (depthTest) {
      glEnable(GL_DEPTH_TEST);
      // Equal depths must pass, or a far-plane batch at depth 1 would fail against a buffer
      // cleared to 1.
      glDepthFunc(GL_LEQUAL);
    } else {
      glDisable(GL_DEPTH_TEST);
    }
    state_.depthTest = depthTest;
  }
  if (state_.depthMask != static_cast<int>(depthWrite)) {
    glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
    state_.depthMask = depthWrite;
  }
}

// A mirroring transform reverses the winding of triangles on screen, so the front face is switched
// to clockwise; otherwise the outside of a mirrored mesh would be culled.
void GLRenderBackend::ApplyCulling(bool cullBackFaces, bool mirrored) {
  const int mode = !cullBackFaces ? 0 : mirrored ? 2 : 1;
  if (state_.cull == mode) return;
  if (mode == 0) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(mode == 1 ? GL_CCW : GL_CW);
  }
  state_.cull = mode;
}

void GLRenderBackend::DrawMesh(const MeshDraw& draw) {
  DrawMeshInstances(draw, {MeshInstance{draw.model, draw.color, draw.textureTransform}});
}

// Draws one mesh many times in a single call. Placement, colour and texture transform come from
// each instance, and those in the shared draw are not read. The clear comes first because meshes
// are always depth-tested, and may change the depth mask, which ApplyBlend then sets for this
// draw.
void GLRenderBackend::DrawMeshInstances(const MeshDraw& shared, const std::vector<MeshInstance>& instances) {
  if (!shared.mesh || shared.mesh->indices.empty() || instances.empty()) return;
  CallTimer timer(wallSeconds_);
  FlushClear(true);
  GpuMesh& g = Upload(*shared.mesh);
  UseMeshProgramForPass();
  ApplyBlend(shared.blend, true, shared.depthWrite);
  ApplyCulling(shared.cullBackFaces, shared.mirrored);
  BindTexture(shared.texture);
  glUniform1i(meshU_.useTexture, shared.texture != nullptr);
  glUniform1i(meshU_.fogOn, pass_.fog.enabled && shared.fog);
  glUniform1i(meshU_.lit, shared.lit);
  instanceData_.resize(instances.size() * kInstanceFloats);
  for (size_t i = 0; i < instances.size(); ++i) {
    float* out = &instanceData_[i * kInstanceFloats];
    std::memcpy(out, glm::value_ptr(instances[i].model), 16 * sizeof(float));
    std::memcpy(out + 16, glm::value_ptr(instances[i].color), 4 * sizeof(float));
    std::memcpy(out + 20, glm::value_ptr(instances[i].textureTransform), 4 * sizeof(float));
  }
  // The vertex arrays of the meshes all read from the start of this one buffer, so it is refilled
  // before each draw.
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceData_.size() * sizeof(float)), instanceData_.data(), GL_STREAM_DRAW);
  BindVertexArray(g.vao);
  glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(instances.size()));
  ++stats_.drawCalls;
  stats_.instances += static_cast<int>(instances.size());
  // For example, 36 indices drawn with 10 instances count as 12 * 10 = 120 triangles.
  stats_.triangles += g.indexCount / 3 * static_cast<int>(instances.size());
}

// Draws loose triangles without culling, so both sides show, and never writes depth. An opaque
// batch is blended by alpha like a transparent one. The uniforms are sent for each batch, because
// matrices and fog may differ from one to the next.
void GLRenderBackend::DrawTriangles(const TriangleBatch& batch) {
  if (batch.vertices.empty()) return;
  CallTimer timer(wallSeconds_);
  FlushClear(batch.depthTest || batch.farPlane);
  UseProgram(batchProgram_);
  // A far-plane batch is tested against the scene's depth; nothing of it is written.
  ApplyBlend(batch.blend == BlendMode::Opaque ? BlendMode::Transparent : batch.blend, batch.depthTest || batch.farPlane, false);
  ApplyCulling(false, false);
  // Batches come in world space (view-projection given whole) or canvas space; either way the
  // fog distance needs the view matrix, which only the camera pass has.
  const glm::mat4 view = batch.depthTest ? pass_.view : glm::mat4(1.0f);
  const glm::mat4 projection = batch.depthTest ? pass_.projection : batch.viewProjection;
  SetPassUniforms(batchU_, batch.fog, view, projection);
  glUniform1i(batchU_.useTexture, batch.texture != nullptr);
  glUniform1i(batchU_.alphaTexture, batch.alphaTexture);
  glUniform1i(batchU_.fogOn, batch.fog.enabled);
  glUniform1i(batchU_.farPlane, batch.farPlane);
  BindTexture(batch.texture);
  BindVertexArray(batchVao_);
  glBindBuffer(GL_ARRAY_BUFFER, batchVbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.vertices.size() * sizeof(DrawVertex)), batch.vertices.data(),
               GL_STREAM_DRAW);
  if (batch.clipped) ApplyScissor(projection * view, batch.clipRect);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch.vertices.size()));
  // The scissor would also cut later draws, clears and the copy of the scene, so it is switched
  // off straight after the draw.
  if (batch.clipped) glDisable(GL_SCISSOR_TEST);
  ++stats_.drawCalls;
  stats_.triangles += static_cast<int>(batch.vertices.size() / 3);
}

void GLRenderBackend::ApplyScissor(const glm::mat4& toClip, const glm::vec4& rect) {
  // The rectangle's corners through the batch's projection into the current viewport's pixels.
  const glm::vec4 a = toClip * glm::vec4(rect.x, rect.y, 0.0f, 1.0f);
  const glm::vec4 b = toClip * glm::vec4(rect.z, rect.w, 0.0f, 1.0f);
  // The projection may flip an axis, so the lower and upper corners are sorted after the divide
  // rather than taken in the order given.
  const glm::vec2 ndcMin = glm::min(glm::vec2(a) / a.w, glm::vec2(b) / b.w);
  const glm::vec2 ndcMax = glm::max(glm::vec2(a) / a.w, glm::vec2(b) / b.w);
  const glm::vec2 origin(pass_.viewport.x, pass_.viewport.y);
  const glm::vec2 size(pass_.viewport.z, pass_.viewport.w);
  // Maps -1..1 to pixels: in a viewport 800 wide starting at 0, -0.5 becomes 0.25 * 800 = 200 and
  // 0.5 becomes 600.
  const glm::vec2 lo = origin + (ndcMin * 0.5f + 0.5f) * size;
  const glm::vec2 hi = origin + (ndcMax * 0.5f + 0.5f) * size;
  const int x = static_cast<int>(std::floor(lo.x));
  const int y = static_cast<int>(std::floor(lo.y));
  glEnable(GL_SCISSOR_TEST);
  // Edges are rounded outwards so that partly covered pixels are kept: 200.4 to 600.2 gives x =
  // 200 and a width of 601 - 200 = 401. GL rejects negative sizes, hence the floor of 0.
  glScissor(x, y, std::max(0, static_cast<int>(std::ceil(hi.x)) - x), std::max(0, static_cast<int>(std::ceil(hi.y)) - y));
}

// Called every 60th frame, so an entry goes 121 to 180 frames after its last use. Something drawn
// again later is simply uploaded anew.
void GLRenderBackend::Evict() {
  // Back at the full resolution, or on screens without a scene: the scene target goes too.
  if (scene_.fbo && frame_ - sceneUsed_ > kEvictAfterFrames) ReleaseTarget(scene_);
  for (auto it = meshes_.begin(); it != meshes_.end();) {
    if (frame_ - it->second.lastUsed > kEvictAfterFrames) {
      // GL may hand a deleted name out again. Were it still in the cache, the bind of the new
      // object would be skipped.
      if (state_.vao == it->second.vao) state_.vao = 0;
      glDeleteVertexArrays(1, &it->second.vao);
      glDeleteBuffers(1, &it->second.vbo);
      glDeleteBuffers(1, &it->second.ebo);
      it = meshes_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (frame_ - it->second.lastUsed > kEvictAfterFrames) {
      if (state_.texture == it->second.name) state_.texture = 0;
      glDeleteTextures(1, &it->second.name);
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
}

// Closes a scene left open. EndScene times itself, so it runs before the timer here starts, and
// the inner block ends that timer before the total is read.
void GLRenderBackend::EndFrame() {
  EndScene();
  {
    CallTimer timer(wallSeconds_);
    // A frame without draws still gets its colour. A depth clear that nothing needed is dropped.
    FlushClear(false);
    pendingDepthClear_ = false;
    // Leaves blending and depth testing off and depth writes on for whoever uses the context next.
    ApplyBlend(BlendMode::Opaque, false, true);
    BindVertexArray(0);
    if (frame_ % 60 == 0) Evict();
    if (finishEachFrame_) glFinish();
  }
  stats_.glWallMs = wallSeconds_ * 1e3;
  lastStats_ = stats_;
}

void GLRenderBackend::BindTarget() {
  if (!fbo_) return;
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glViewport(0, 0, width_, height_);
}

// Returns false and leaves the outputs alone if no frame was ever begun. Otherwise it waits for
// the GL to finish and gives tightly packed RGBA rows.
bool GLRenderBackend::ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
  if (!fbo_) return false;
  width = width_;
  height = height_;
  std::vector<uint8_t> bottomUp(static_cast<size_t>(width) * height * 4);
  glFinish();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  // GL rows run bottom-up; pictures are stored top row first.
  rgba.resize(bottomUp.size());
  const size_t row = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    std::memcpy(&rgba[static_cast<size_t>(y) * row], &bottomUp[static_cast<size_t>(height - 1 - y) * row], row);
  }
  // Blending may leave other alpha values in the frame; the picture is made fully opaque.
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return true;
}

// The smaller of the two ratios keeps the whole frame visible. A 640 by 360 frame in a 1280 by
// 1024 window scales by 2 to 1280 by 720, with y = (1024 - 720) / 2 = 152; the clear blackens the
// bars. The window's framebuffer stays bound afterwards, so drawing into the frame again needs
// BindTarget or BeginFrame.
void GLRenderBackend::Present(int windowWidth, int windowHeight) {
  if (!fbo_) return;
  const float scale = std::min(static_cast<float>(windowWidth) / width_, static_cast<float>(windowHeight) / height_);
  const int w = static_cast<int>(width_ * scale), h = static_cast<int>(height_ * scale);
  const int x = (windowWidth - w) / 2, y = (windowHeight - h) / 2;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glViewport(0, 0, windowWidth, windowHeight);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glBlitFramebuffer(0, 0, width_, height_, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace engine
