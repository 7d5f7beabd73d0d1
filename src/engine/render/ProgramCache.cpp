/*
 * Links GL programs and keeps the driver's binaries on disk, so that later starts can skip
 * compiling. Link builds an identity from the driver's strings and a hash of the sources, then
 * tries LoadCached, which reads the file, has Decode check it and offers the binary to the driver.
 * When that gives nothing, Link compiles the sources and Store writes the result through Encode,
 * replacing a refused file. A GL context must be current from the constructor on. Cache trouble is
 * at most logged, and the cost is a compile.
 */
#include "engine/render/ProgramCache.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"

namespace engine {

namespace {

constexpr const char* kTag = "Render";
// Raised whenever the layout below changes.
constexpr std::string_view kMagic = "TSPROG01";
// A program binary of a few shaders is some tens of kilobytes; a file far past that is no cache of ours.
constexpr uint64_t kMaxBinaryBytes = 64ull << 20;

// The hash argument lets calls be chained: passing one result into the next call equals hashing
// the joined bytes. Changing either constant makes existing cache files be refused.
uint64_t Fnv1a(std::string_view bytes, uint64_t hash = 1469598103934665603ull) {
  for (const unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// Lowest byte first whatever the machine's own order, so 0x0102 is written as 02 01 00 00. Reader
// undoes exactly this.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void PutU64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Reads little-endian integers off the front of a view; false once it runs short.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
  bool U32(uint32_t& v) {
    uint64_t wide = 0;
    if (!Bytes(4, wide)) return false;
    v = static_cast<uint32_t>(wide);
    return true;
  }
  bool U64(uint64_t& v) { return Bytes(8, v); }
  // The result points into the caller's buffer without copying, so it lives only as long as that
  // buffer. A failed read consumes nothing.
  bool Take(size_t n, std::string_view& out) {
    if (data_.size() < n) return false;
    out = data_.substr(0, n);
    data_.remove_prefix(n);
    return true;
  }
  size_t left() const { return data_.size(); }

 private:
  bool Bytes(int n, uint64_t& v) {
    if (data_.size() < static_cast<size_t>(n)) return false;
    v = 0;
    // Without the step through unsigned char, a byte such as 0x80 could widen as a negative number
    // and set all the higher bits.
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(data_[i])) << (8 * i);
    data_.remove_prefix(static_cast<size_t>(n));
    return true;
  }
  std::string_view data_;
};

std::string GlString(GLenum name) {
  const auto* text = reinterpret_cast<const char*>(glGetString(name));
  return text ? text : "";
}

// Returns the shader even when compiling failed; the link then fails as well, and Link deletes the
// shader either way.
GLuint CompileShader(GLenum type, const std::string& source) {
  const GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    Log::Errorf(kTag, "shader compile failed: {}", log);
  }
  return shader;
}

bool Linked(GLuint program) {
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  return ok != 0;
}

}  // namespace

ProgramCache::ProgramCache(std::filesystem::path folder) : folder_(std::move(folder)) {
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  // A driver without the extension answers with an error and leaves the count at 0.
  while (glGetError() != GL_NO_ERROR) {
  }
  binariesOffered_ = formats > 0;
  if (!folder_.empty() && !binariesOffered_) Log::Info(kTag, "the driver offers no program binaries: shaders are compiled at each start");
}

std::filesystem::path ProgramCache::DefaultFolder() {
  // A relative XDG_CACHE_HOME is ignored and HOME is tried next. With neither usable the path is
  // empty, which turns caching off in Link.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute())
    return std::filesystem::path(xdg) / "temposight" / "programs";
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".cache" / "temposight" / "programs";
  return {};
}

// The name alone picks the file, so two programs sharing a name would keep overwriting each
// other's entry.
std::filesystem::path ProgramCache::FileOf(const std::string& name) const { return folder_ / (name + ".bin"); }

std::string ProgramCache::Identity(const std::string& vertexSource, const std::string& fragmentSource) {
  // The zero byte marks where the vertex source ends; without it, "ab" with "c" would hash like
  // "a" with "bc". Its length is given because a plain "\0" would be read as empty.
  const uint64_t sources = Fnv1a(fragmentSource, Fnv1a(std::string_view("\0", 1), Fnv1a(vertexSource)));
  return GlString(GL_VENDOR) + "\n" + GlString(GL_RENDERER) + "\n" + GlString(GL_VERSION) + "\n" +
         GlString(GL_SHADING_LANGUAGE_VERSION) + "\n" + std::to_string(sources);
}

// The fields must stay in the order Decode reads them. They add 32 bytes around the identity and
// the binary: an identity of 100 bytes and a binary of 5000 make a file of 5132.
std::string ProgramCache::Encode(std::string_view identity, const Binary& binary) {
  std::string out(kMagic);
  PutU32(out, static_cast<uint32_t>(identity.size()));
  out.append(identity);
  PutU32(out, binary.format);
  PutU64(out, binary.bytes.size());
  PutU64(out, Fnv1a(binary.bytes));
  out.append(binary.bytes);
  return out;
}

std::optional<ProgramCache::Binary> ProgramCache::Decode(std::string_view file, std::string_view identity, std::string& why) {
  Reader in(file);
  std::string_view magic, storedIdentity, bytes;
  uint32_t identityLength = 0;
  Binary binary;
  uint64_t length = 0, checksum = 0;
  if (!in.Take(kMagic.size(), magic) || magic != kMagic) {
    why = "not a program cache file of this version";
    return std::nullopt;
  }
  if (!in.U32(identityLength) || !in.Take(identityLength, storedIdentity)) {
    why = "cut short";
    return std::nullopt;
  }
  // The whole identity is compared, so a driver update or an edited shader makes the old entry
  // useless and leads to a fresh compile.
  if (storedIdentity != identity) {
    why = "written by another driver or for other sources";
    return std::nullopt;
  }
  if (!in.U32(binary.format) || !in.U64(length) || !in.U64(checksum)) {
    why = "cut short";
    return std::nullopt;
  }
  // The length must equal what is left, which refuses both a truncated file and one with extra
  // bytes. The Take below therefore cannot fail.
  if (length > kMaxBinaryBytes || length != in.left()) {
    why = "its length does not match";
    return std::nullopt;
  }
  in.Take(static_cast<size_t>(length), bytes);
  if (Fnv1a(bytes) != checksum) {
    why = "its checksum does not match";
    return std::nullopt;
  }
  binary.bytes.assign(bytes);
  return binary;
}

uint32_t ProgramCache::Link(const std::string& name, const std::string& vertexSource, const std::string& fragmentSource) {
  const bool useCache = binariesOffered_ && !folder_.empty();
  const std::string identity = useCache ? Identity(vertexSource, fragmentSource) : std::string();
  if (useCache) {
    if (const auto program = LoadCached(name, identity)) {
      lastOutcome_ = Outcome::Loaded;
      return *program;
    }
  }
  lastOutcome_ = Outcome::Compiled;
  const GLuint program = glCreateProgram();
  const GLuint v = CompileShader(GL_VERTEX_SHADER, vertexSource);
  const GLuint f = CompileShader(GL_FRAGMENT_SHADER, fragmentSource);
  glAttachShader(program, v);
  glAttachShader(program, f);
  // The hint takes effect at the next link, so it has to be set before glLinkProgram.
  if (useCache) glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  glLinkProgram(program);
  // The linked program no longer needs its shaders, and a shader still attached would not be freed
  // by glDeleteShader.
  glDetachShader(program, v);
  glDetachShader(program, f);
  glDeleteShader(v);
  glDeleteShader(f);
  if (!Linked(program)) {
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    Log::Errorf(kTag, "shader link failed: {}", log);
    // A program that failed to link is still returned, but it is not stored.
    return program;
  }
  if (useCache) Store(name, identity, program);
  return program;
}

std::optional<uint32_t> ProgramCache::LoadCached(const std::string& name, const std::string& identity) {
  const std::filesystem::path file = FileOf(name);
  if (!FileSystem::Exists(file)) return std::nullopt;
  std::string why;
  // The extra 4096 bytes leave room for the header and the identity around a binary of the largest
  // size.
  const std::optional<std::string> text = FileSystem::ReadRegularFile(file, kMaxBinaryBytes + 4096, why);
  if (!text) {
    Log::Infof(kTag, "program cache {} refused ({}); compiling", file.string(), why);
    return std::nullopt;
  }
  const std::optional<Binary> binary = Decode(*text, identity, why);
  if (!binary) {
    Log::Infof(kTag, "program cache {} refused ({}); compiling", file.string(), why);
    return std::nullopt;
  }
  const GLuint program = glCreateProgram();
  glProgramBinary(program, binary->format, binary->bytes.data(), static_cast<GLsizei>(binary->bytes.size()));
  // A binary the driver no longer takes is an error of the call, not of the game.
  while (glGetError() != GL_NO_ERROR) {
  }
  // A driver may refuse its own older binary. The empty program is deleted here, and Link goes on
  // to compile and store a new one.
  if (!Linked(program)) {
    glDeleteProgram(program);
    Log::Infof(kTag, "program cache {} refused by the driver; compiling", file.string());
    return std::nullopt;
  }
  return program;
}

void ProgramCache::Store(const std::string& name, const std::string& identity, uint32_t program) {
  GLint length = 0;
  glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
  if (length <= 0) return;
  Binary binary;
  binary.bytes.resize(static_cast<size_t>(length));
  GLsizei written = 0;
  GLenum format = 0;
  glGetProgramBinary(program, length, &written, &format, binary.bytes.data());
  if (glGetError() != GL_NO_ERROR || written <= 0) return;
  // The first size was only the room offered; the buffer is cut to what the driver wrote, so that
  // length and checksum cover no padding.
  binary.bytes.resize(static_cast<size_t>(written));
  binary.format = format;
  // A cache that cannot be written costs the next start a compile, nothing more.
  // Written under a name of this process, then moved into place: two games starting at once
  // never write into one file.
  const std::filesystem::path file = FileOf(name);
  std::filesystem::path temp = file;
  temp += "." + std::to_string(::getpid());
  // The rename is tried only after a complete write, so a reader finds the old file or the new
  // one, not a half-written one. If either step fails, the temporary file is removed.
  if (!FileSystem::WriteAtomic(temp, Encode(identity, binary)) || !FileSystem::Rename(temp, file)) {
    FileSystem::Remove(temp);
    Log::Infof(kTag, "cannot keep the program cache {}", file.string());
  }
}

}  // namespace engine
