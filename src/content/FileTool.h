#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
struct Sprite;
class AudioClip;
class Texture;
}  // namespace engine

namespace VorniskTools {

// File helpers shared across the game. The loaders marked "task" call back on a later frame, on
// the main thread.
class FileTool {
 public:
  using CompleteResult = std::function<void(bool success)>;
  using ProgressResult = std::function<void(float progress)>;
  using SpriteResult = std::function<void(std::shared_ptr<engine::Sprite>)>;
  using AudioClipResult = std::function<void(std::shared_ptr<engine::AudioClip>)>;

  // Body bytes written per frame, so that a large body does not stall a frame.
  static constexpr size_t kDownloadPieceBytes = 20480;

  // Task: GET `url` (30 s time-out) and write the body to `savePath`, one piece per frame, calling
  // the optional progress callback (bytes written / body length) after each piece; then complete
  // with true. A failed request ("down fail:" in the log) or a failed write completes with false.
  // The body goes to "<savePath>.part" and is renamed into place when whole, so the target never
  // holds half a file; a path outside the data directory is refused.
  static void DownLoadFile(const std::string& url, const std::string& savePath,
                           const CompleteResult& OnDownloadCompleteEvent,
                           const ProgressResult& OnDownloadProgressEvent = {});
  // A PNG or JPEG file as a sprite of the whole picture (pivot at the centre); null with the log
  // line "file is nothing." for an empty path or a missing or undecodable file.
  static std::shared_ptr<engine::Sprite> GetSprite2dFromFile(const std::string& filePath);
  // A picture that failed to decode, or the 8-pixel stand-in of a broken one.
  static bool IsBrokenPicture(const engine::Texture* texture);
  // Task: a picture from an http(s) URL, a local path or a "file://" URL to `result`. An empty or
  // missing path, a failed request or an undecodable picture ends with a log line and no callback.
  static void IEGetSprite2dFromUrl(const std::string& url, const SpriteResult& result);
  // Task: an MP3 (or WAV/OGG) clip from an http(s) URL, a local path or a "file://" URL; null
  // when it cannot be fetched or decoded.
  static void GetAudioClipFromPatch(const std::string& url, const AudioClipResult& CompleteEvent);

  // Every file below `path`, subfolders included: the files of a folder (by name) first, then its
  // subfolders (by name). With no list every file passes; with an empty list only names without
  // a "."; otherwise a name must end with "." and one of the extensions.
  static std::vector<std::string> GetAllFileNamesByPath(
      const std::string& path, const std::optional<std::vector<std::string>>& expandNames = std::nullopt);
  // `name` without its last extension, or unchanged when it has none.
  static std::string RemoveExpandName(const std::string& name);
  // Creates the folder that would hold `filepath`.
  static void CreatFilePath(const std::string& filepath);
  // The whole file; a missing file logs "File is not Exists" and gives an empty array.
  static std::vector<uint8_t> GetBytesFromFile(const std::string& filePath);
};

}  // namespace VorniskTools
