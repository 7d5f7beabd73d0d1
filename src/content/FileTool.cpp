/*
 * Loads pictures, sounds and raw bytes from local files or URLs, saves small downloads into the
 * data directory, and lists folders. Remote pictures and sounds go through a temporary file that
 * is decoded and then removed, so both sources share the same file decoders. Downloads meant to
 * stay are held in memory, written piece by piece over several frames to a part file, and renamed
 * at the end. Results of local loads are put off to a later frame, so a caller is not called back
 * from inside its own call.
 */
#include "content/FileTool.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "content/ContentLimits.h"
#include "content/GameConfig.h"
#include "engine/app/Engine.h"
#include "engine/audio/AudioClip.h"
#include "engine/io/BinaryFile.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/net/Http.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureLibrary.h"
#include "base/Analytics.h"

namespace VorniskTools {

namespace fs = std::filesystem;

namespace {

// No list lets every name through, while an empty list takes only names without a dot. Otherwise
// the name must end in a dot plus one of the entries, with case respected: "a.tar.gz" passes for
// "gz" and for "tar.gz", but not for "GZ". Entries are given without their leading dot.
bool PassesFilter(const std::string& name, const std::optional<std::vector<std::string>>& expandNames) {
  if (!expandNames) return true;
  if (expandNames->empty()) return name.find('.') == std::string::npos;
  return std::any_of(expandNames->begin(), expandNames->end(), [&](const std::string& ext) {
    const std::string suffix = "." + ext;
    return name.size() >= suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  });
}

// Appends the files of a folder in sorted order, then descends into its subfolders, also sorted,
// because the directory iterator promises no order. The error_code overloads make an unreadable
// folder contribute nothing instead of throwing.
void Collect(const fs::path& folder, const std::optional<std::vector<std::string>>& expandNames,
             std::vector<std::string>& out) {
  std::vector<fs::path> files;
  std::vector<fs::path> folders;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::end(it); it.increment(ec)) {
    // Linked folders are not followed: a link loop would never end.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      folders.push_back(it->path());
    } else if (it->is_regular_file(ec)) {
      files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  for (const fs::path& file : files) {
    if (PassesFilter(file.filename().string(), expandNames)) out.push_back(file.string());
  }
  for (const fs::path& sub : folders) Collect(sub, expandNames, out);
}

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The local path of a "file://" URL ("file:///tmp/a" is "/tmp/a").
std::string LocalPathOf(const std::string& url) {
  if (!StartsWith(url, "file://")) return url;
  std::string path = url.substr(7);
  while (StartsWith(path, "//")) path.erase(0, 1);
  return path;
}

// Runs `action` in a frame after `frame`: a delayed action added before the timers of the same
// frame would otherwise still run in it.
void AfterFrame(int64_t frame, std::function<void()> action) {
  // The lambda is mutable so that `action` can be moved on when it has to be queued again; in a
  // const lambda the move would be a copy.
  engine::Engine::Get().delays().AfterUnscaled(0.0, [frame, action = std::move(action)]() mutable {
    if (engine::Engine::Get().time().frameCount() <= frame) {
      AfterFrame(frame, std::move(action));
    } else {
      action();
    }
  });
}

// Tasks report on a later frame, never from inside the call or frame that started them.
void NextFrame(std::function<void()> action) {
  AfterFrame(engine::Engine::Get().time().frameCount(), std::move(action));
}

constexpr auto kRemoteTimeout = std::chrono::seconds(30);

// A file of our own naming in the data directory for a remote body: the decoders read files. The
// URL's extension is kept when it is a plain one, as decoders may look at it.
std::string TemporaryPathFor(const std::string& url) {
  // Gives each temporary file of this run its own name. It is not synchronized, so calls must come
  // from one thread.
  static uint64_t counter = 0;
  std::string extension;
  // Without a slash, find_last_of gives npos and adding 1 wraps to 0, so the whole text is taken.
  const std::string tail = url.substr(url.find_last_of('/') + 1);
  const size_t dot = tail.rfind('.');
  if (dot != std::string::npos) {
    // For "pic.png?v=2" the dot is at 3 and the "?" at 7, so 7 - 3 - 1 = 3 characters give "png".
    // Without "?" or "#" the length is huge and substr stops at the end of the text.
    const std::string ext = tail.substr(dot + 1, tail.find_first_of("?#", dot) - dot - 1);
    // Letters and digits only, five at most, so nothing from the URL can add a separator to the
    // path. The cast is needed because isalnum is undefined for negative char values.
    const bool plain = !ext.empty() && ext.size() <= 5 && std::all_of(ext.begin(), ext.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c));
    });
    if (plain) extension = "." + ext;
  }
  return GameConfig::persistentDataPath() + "/Temp/remote-" + std::to_string(++counter) + extension;
}

// Fetches `url` to a temporary file, hands its path to `use` (on the main thread, in a later
// frame) and removes the file afterwards. `failed` gets the error text.
void FetchRemote(const std::string& url, int64_t maxBytes, std::function<void(const std::string& path)> use,
                 std::function<void(const std::string& error)> failed) {
  const std::string path = TemporaryPathFor(url);
  engine::FileSystem::CreateDirectories(fs::path(path).parent_path());
  engine::HttpRequest request;
  request.url = url;
  request.saveTo = path;
  request.totalTimeout = kRemoteTimeout;
  request.maxBodyBytes = maxBytes;
  engine::Http::Send(
      std::move(request),
      [path, use = std::move(use), failed = std::move(failed)](const engine::HttpResponse& response) {
        if (response.ok()) {
          // `use` must finish reading before it returns, as the file is removed right after it.
          use(path);
        } else {
          failed(response.ErrorText());
        }
        engine::FileSystem::Remove(path);
      });
}

// The body of a finished download, written to its part file one piece per frame.
struct PieceWriter {
  std::string body;
  size_t written = 0;
  std::string partPath;
  std::string savePath;
  engine::BinaryFile file;
  FileTool::CompleteResult complete;
  FileTool::ProgressResult progress;

  // Ends the write: the part file is removed, savePath is left alone, and the caller hears false.
  // Nothing may be written through this object afterwards.
  void Fail(const std::string& why) {
    engine::Log::Error("Content", "File Create Fail! \n" + savePath + ": " + why);
    file.Close();
    engine::FileSystem::Remove(partPath);
    complete(false);
  }

  // Writes one piece and queues itself for a later frame until the body is used up. The queued
  // lambda holds the shared pointer, which is what keeps the writer alive between frames. An empty
  // body skips the writing and still ends as an empty file.
  static void WriteNext(const std::shared_ptr<PieceWriter>& self) {
    PieceWriter& w = *self;
    if (w.written < w.body.size()) {
      const size_t n = std::min(FileTool::kDownloadPieceBytes, w.body.size() - w.written);
      if (!w.file.Append(w.body.data() + w.written, n)) return w.Fail(w.file.error());
      w.written += n;
      if (w.progress) w.progress(static_cast<float>(w.written) / static_cast<float>(w.body.size()));
      // After the last piece it falls through, so the file is finished in the same frame. Progress
      // has then already reported 1, before the outcome of the rename is known.
      if (w.written < w.body.size()) return NextFrame([self] { WriteNext(self); });
    }
    // Flushed and closed before the rename, so savePath is replaced only after the flush
    // succeeded.
    const bool flushed = w.file.Sync();
    w.file.Close();
    if (!flushed || !engine::FileSystem::Rename(w.partPath, w.savePath))
      return w.Fail("cannot finish the file");
    w.complete(true);
  }
};

}  // namespace

// Downloads `url` to a path inside the data directory. A refused target, a failed request or a
// failed write each end in complete(false); success is reported only after the rename.
void FileTool::DownLoadFile(const std::string& url, const std::string& savePath,
                            const CompleteResult& OnDownloadCompleteEvent,
                            const ProgressResult& OnDownloadProgressEvent) {
  // An absent completion callback becomes an empty one, so later code can call it unchecked. The
  // progress callback may stay empty, as PieceWriter tests it before use.
  const CompleteResult complete = OnDownloadCompleteEvent ? OnDownloadCompleteEvent : [](bool) {};
  std::error_code ec;
  // Both paths are made absolute, so a relative savePath is judged by where it would really land.
  const fs::path absolute = fs::absolute(savePath, ec);
  std::error_code rootEc;
  const fs::path root = fs::absolute(GameConfig::persistentDataPath(), rootEc);
  if (ec || rootEc || !engine::FileSystem::IsInside(root, absolute)) {
    engine::Log::Errorf("Content", "refused download target outside the data directory: {}", savePath);
    NextFrame([complete] { complete(false); });
    return;
  }
  // The part file is opened in the same folder as the target, so that folder has to exist first.
  CreatFilePath(savePath);
  engine::HttpRequest request;
  request.url = url;
  request.totalTimeout = kRemoteTimeout;
  // The body is held whole before it is written: pictures (avatars) only.
  request.maxBodyBytes = ContentLimits::kMaxPictureFileBytes;
  engine::Http::Send(
      std::move(request),
      [url, savePath, complete, progress = OnDownloadProgressEvent](const engine::HttpResponse& response) {
        if (!response.ok()) {
          engine::Log::Error("Content", "down fail:" + url + "   " + response.ErrorText());
          Analytics::Event("down_fail_message", "error: " + response.ErrorText() + " url:" + url);
          complete(false);
          return;
        }
        auto writer = std::make_shared<PieceWriter>();
        // Copied, because the writer needs the body over later frames while the response is only
        // lent to this callback.
        writer->body = response.body;
        writer->savePath = savePath;
        writer->partPath = savePath + ".part";
        writer->complete = complete;
        writer->progress = progress;
        engine::FileSystem::Remove(writer->partPath);  // a stale part from an earlier try
        // Opening for append would continue an old part file, which is why the removal above must
        // come first.
        writer->file = engine::BinaryFile::OpenAppend(writer->partPath);
        if (!writer->file.isOpen()) return writer->Fail(writer->file.error());
        PieceWriter::WriteNext(writer);
      });
}

// A picture counts as broken when it is missing, has no area, or has either side exactly 8 pixels:
// 8x200 is broken, 9x200 is not.
bool FileTool::IsBrokenPicture(const engine::Texture* texture) {
  return !texture || texture->width() == 8 || texture->height() == 8 || texture->width() <= 0 || texture->height() <= 0;
}

// Returns null, after a warning, for an empty path, a missing file, a folder or a picture that
// does not load. The sprite takes its name from the texture and its size from the texture's
// pixels.
std::shared_ptr<engine::Sprite> FileTool::GetSprite2dFromFile(const std::string& filePath) {
  if (filePath.empty() || !engine::FileSystem::Exists(filePath) ||
      engine::FileSystem::IsDirectory(filePath)) {
    engine::Log::Warn("Content", "file is nothing.");
    return nullptr;
  }
  auto texture = engine::TextureLibrary::LoadFile(filePath, fs::path(filePath).filename().string(),
                                                      ContentLimits::kMaxPicturePixels);
  if (!texture) {
    engine::Log::Warn("Content", "file is nothing.");
    return nullptr;
  }
  auto sprite = std::make_shared<engine::Sprite>();
  sprite->name = texture->name();
  sprite->size = glm::vec2(static_cast<float>(texture->width()), static_cast<float>(texture->height()));
  // Moved last, because the name and size above are still read through `texture`.
  sprite->texture = std::move(texture);
  return sprite;
}

// `result` is called only with a usable sprite. Failures are logged and nothing else happens, so a
// caller must not wait for an answer.
void FileTool::IEGetSprite2dFromUrl(const std::string& url, const SpriteResult& result) {
  if (url.empty()) {
    engine::Log::Warn("Content", "URL is nothing.");
    return;
  }
  if (StartsWith(url, "http")) {
    FetchRemote(
        url, ContentLimits::kMaxPictureFileBytes,
        [result](const std::string& path) {
          auto sprite = GetSprite2dFromFile(path);
          if (sprite) {
            result(sprite);
          } else {
            engine::Log::Error("Content", "==error message undecodable picture");
          }
        },
        [](const std::string& error) { engine::Log::Error("Content", "==error message" + error); });
    return;
  }
  const std::string path = LocalPathOf(url);
  if (!engine::FileSystem::Exists(path)) {
    engine::Log::Warn("Content", "URL is not Exists.");
    return;
  }
  auto sprite = GetSprite2dFromFile(path);
  if (!sprite) {
    engine::Log::Error("Content", "==error message cannot decode " + path);
    return;
  }
  // The file is decoded at once and only the delivery is put off, so later changes to the file do
  // not affect this sprite.
  NextFrame([result, sprite] { result(sprite); });
}

// Unlike IEGetSprite2dFromUrl, this reports failure too: CompleteEvent gets null when the fetch,
// the read or the decoding fails.
void FileTool::GetAudioClipFromPatch(const std::string& url, const AudioClipResult& CompleteEvent) {
  std::string address = url;
  if (!StartsWith(address, "http")) address = "file:///" + address;
  engine::Log::Info("Content", "url: " + address);
  if (StartsWith(address, "http")) {
    FetchRemote(
        address, ContentLimits::kMaxMusicFileBytes,
        [CompleteEvent](const std::string& path) {
          auto clip = engine::AudioClip::LoadFile(path);
          if (!clip) engine::Log::Error("Content", "读取音频失败:undecodable audio");
          CompleteEvent(clip);
        },
        [CompleteEvent](const std::string& error) {
          engine::Log::Error("Content", "读取音频失败:" + error);
          CompleteEvent(nullptr);
        });
    return;
  }
  std::shared_ptr<engine::AudioClip> clip;
  const std::string path = LocalPathOf(address);
  if (engine::FileSystem::Exists(path) && !engine::FileSystem::IsDirectory(path))
    clip = engine::AudioClip::LoadFile(path);
  if (!clip) engine::Log::Error("Content", "读取音频失败:cannot read " + path);
  NextFrame([CompleteEvent, clip] { CompleteEvent(clip); });
}

// The entries are paths that begin with `path` as given, not bare names, so a relative folder
// yields relative entries.
std::vector<std::string> FileTool::GetAllFileNamesByPath(
    const std::string& path, const std::optional<std::vector<std::string>>& expandNames) {
  std::vector<std::string> out;
  Collect(path, expandNames, out);
  return out;
}

// Cuts at the last dot: "a.tar.gz" gives "a.tar" and ".hidden" gives an empty string. Pass a bare
// name, since a dot in a folder name counts too: "v1.2/file" gives "v1".
std::string FileTool::RemoveExpandName(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

void FileTool::CreatFilePath(const std::string& filepath) {
  const fs::path parent = fs::path(filepath).parent_path();
  // A bare file name has no parent, so there is nothing to create.
  if (!parent.empty()) engine::FileSystem::CreateDirectories(parent);
}

// An empty result means either a failed read or a file with no bytes; only the log tells them
// apart.
std::vector<uint8_t> FileTool::GetBytesFromFile(const std::string& filePath) {
  auto bytes = engine::FileSystem::ReadBytes(filePath);
  if (!bytes || engine::FileSystem::IsDirectory(filePath)) {
    engine::Log::Error("Content", "File is not Exists");
    return {};
  }
  return *bytes;
}

}  // namespace VorniskTools
