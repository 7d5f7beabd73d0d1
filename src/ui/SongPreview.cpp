/*
 * Loads a song's preview clip and swaps it with the menu music on the caller's source.
 */
#include "ui/SongPreview.h"

#include <string>

#include "audio/AudioManager.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioResources.h"
#include "engine/audio/AudioSource.h"
#include "engine/io/Log.h"
#include "player/PlayerLocalData.h"

std::shared_ptr<engine::AudioClip> SongPreview::Clip(const SongData& song, std::string_view tag) {
  const std::string path = "Songs/" + song.SongName;
  // The name is checked before it is used as a path to load; a refused name ends like a missing
  // clip, with null.
  std::shared_ptr<engine::AudioClip> clip = song.HasSafeSongName() ? engine::AudioResources::Load(path) : nullptr;
  // No preview ships with this song: nothing plays and the menu music goes on.
  if (!clip) engine::Log::Infof(tag, "no preview clip {}", path);
  return clip;
}

// The clip must not be null, since its length is read even without a source.
float SongPreview::Start(engine::AudioSource* source, const std::shared_ptr<engine::AudioClip>& clip) {
  if (source) {
    source->SetClip(clip);
    source->SetVolume(PlayerLocalData::BgmVolume());
    source->Play();
  }
  if (AudioManager* audio = AudioManager::Instance()) audio->PauseBGM();
  return clip->length();
}

void SongPreview::Stop(engine::AudioSource* source, bool wasPlaying) {
  if (source) source->Stop();
  // Otherwise stopping an idle row would restart the menu music.
  if (!wasPlaying) return;
  if (AudioManager* audio = AudioManager::Instance()) audio->PlayBGM();
}
