#pragma once
#include <memory>
#include <string_view>

#include "content/SongData.h"

namespace engine {
class AudioClip;
class AudioSource;
}  // namespace engine

// The song previews of the menu's card, its rows and the daily challenge: the song's own clip on
// the panel's source at the music volume, with the menu music paused meanwhile.
class SongPreview {
 public:
  // The preview clip shipped with a song, or null (logged under `tag`) when there is none.
  static std::shared_ptr<engine::AudioClip> Clip(const SongData& song, std::string_view tag);
  // Plays `clip` on `source` and pauses the menu music; gives the clip's length, the preview's timer.
  static float Start(engine::AudioSource* source, const std::shared_ptr<engine::AudioClip>& clip);
  // Stops `source`; only a preview that was playing gives the menu music back.
  static void Stop(engine::AudioSource* source, bool wasPlaying);
};
