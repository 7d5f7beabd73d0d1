/*
 * Plays voices through OpenAL, with one source per voice and one buffer per clip, shared by the
 * voices that use it. Open() sets up device and context before an object exists, and the
 * destructor takes them down again. Raw offsets from ReadOffset() pass through a per-voice
 * smoother and lose the output latency in GetHeardPosition(); Play(), Stop() and SetSampleOffset()
 * reset that state through Restart(). Update() has to run regularly to free the buffers of clips
 * that are gone.
 */
#include "engine/audio/OpenALAudioDevice.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/io/Log.h"
#include "engine/io/StderrCapture.h"

namespace engine {

namespace {
// Null until Open() finds the source latency extension; ReadOffset() picks its path by it.
LPALGETSOURCEI64VSOFT g_getSourcei64v = nullptr;

ALCdevice* AsDevice(void* p) { return static_cast<ALCdevice*>(p); }
ALCcontext* AsContext(void* p) { return static_cast<ALCcontext*>(p); }
// Logs each non-empty line on its own; the last one needs no newline at its end.
void LogCaptured(const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) Log::Debug("Audio", text.substr(start, end - start));
    start = end + 1;
  }
}
}  // namespace

double OpenALAudioDevice::SteadyNow() {
  using namespace std::chrono;
  // Steady rather than wall time, so a change of the system clock cannot disturb the smoothing.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::unique_ptr<OpenALAudioDevice> OpenALAudioDevice::Open() {
  // The sound libraries print their own errors on a machine without a sound card; those lines go
  // to the log instead of the player's terminal.
  StderrCapture capture;
  ALCdevice* device = alcOpenDevice(nullptr);
  ALCcontext* context = device ? alcCreateContext(device, nullptr) : nullptr;
  const bool current = context && alcMakeContextCurrent(context);
  // Finish() comes before the checks, so messages from a failed open are logged too.
  LogCaptured(capture.Finish());
  if (!device) return nullptr;
  // No object owns the handles yet, so they are released by hand, the context before its device.
  if (!current) {
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    return nullptr;
  }
  std::unique_ptr<OpenALAudioDevice> out(new OpenALAudioDevice());
  out->device_ = device;
  out->context_ = context;
  ALCint frequency = 0;
  ALCint refresh = 0;
  alcGetIntegerv(device, ALC_FREQUENCY, 1, &frequency);
  alcGetIntegerv(device, ALC_REFRESH, 1, &refresh);
  out->outputFrequency_ = frequency;
  // A refresh of 50 per second means a period of 20 ms; 23 ms stands in when the device reports
  // none.
  out->periodSeconds_ = refresh > 0 ? 1.0 / refresh : 0.023;
  out->floatFormats_ = alIsExtensionPresent("AL_EXT_FLOAT32") == AL_TRUE;
  if (alIsExtensionPresent("AL_SOFT_source_latency")) {
    g_getSourcei64v =
        reinterpret_cast<LPALGETSOURCEI64VSOFT>(alGetProcAddress("alGetSourcei64vSOFT"));
  }
  Log::Infof("Audio", "OpenAL output \"{}\" at {} Hz, mixer period {:.1f} ms", out->Name(),
             frequency, out->periodSeconds_ * 1000.0);
  return out;
}

OpenALAudioDevice::~OpenALAudioDevice() {
  // Sources go first, because OpenAL does not delete a buffer that is still attached to one.
  for (auto& [id, v] : voices_) alDeleteSources(1, &v.source);
  for (auto& [id, b] : buffers_) alDeleteBuffers(1, &b.buffer);
  // A context has to stop being current before it is destroyed.
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(AsContext(context_));
  alcCloseDevice(AsDevice(device_));
}

std::string OpenALAudioDevice::Name() const {
  const ALCchar* name = alcGetString(AsDevice(device_), ALC_DEVICE_SPECIFIER);
  return name ? name : "OpenAL";
}

double OpenALAudioDevice::OutputLatencySeconds() const {
  // Without a playing source the best guess is the device's queue: one period.
  return periodSeconds_;
}

OpenALAudioDevice::Voice* OpenALAudioDevice::Find(VoiceId voice) {
  auto it = voices_.find(voice);
  return it == voices_.end() ? nullptr : &it->second;
}

// The clip must not be null. Its samples are uploaded once and found again by clip id, so later
// calls for the same clip return the same buffer.
unsigned OpenALAudioDevice::BufferFor(const std::shared_ptr<const AudioClip>& clip) {
  auto it = buffers_.find(clip->id());
  if (it != buffers_.end()) return it->second.buffer;
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  const int channels = std::min(clip->channels(), 2);
  const auto& pcm = clip->pcm();
  const int64_t frames = clip->samples();
  // Sources beyond stereo keep their first two channels.
  std::vector<float> interleaved;
  const float* data = pcm.data();
  if (clip->channels() > 2) {
    interleaved.resize(static_cast<size_t>(frames * 2));
    for (int64_t i = 0; i < frames; ++i) {
      // In a 6-channel clip frame 2 begins at float 12, so floats 12 and 13 land at 4 and 5.
      interleaved[i * 2] = pcm[i * clip->channels()];
      interleaved[i * 2 + 1] = pcm[i * clip->channels() + 1];
    }
    data = interleaved.data();
  }
  // Counts floats, not frames: 1000 stereo frames are 2000.
  const size_t count = static_cast<size_t>(frames * channels);
  if (floatFormats_) {
    alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32, data,
                 static_cast<ALsizei>(count * sizeof(float)), clip->frequency());
  } else {
    std::vector<int16_t> pcm16(count);
    for (size_t i = 0; i < count; ++i) {
      // Clamped first, since a sample above 1 would not fit 16 bits: 1.2 becomes 32767, just as
      // 1.0 does.
      pcm16[i] = static_cast<int16_t>(std::lround(std::clamp(data[i], -1.0f, 1.0f) * 32767.0f));
    }
    alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm16.data(),
                 static_cast<ALsizei>(count * sizeof(int16_t)), clip->frequency());
  }
  // The entry does not keep the clip alive, which is what lets Update() see it expire.
  buffers_[clip->id()] = Buffer{buffer, clip};
  return buffer;
}

AudioDevice::VoiceId OpenALAudioDevice::CreateVoice() {
  ALuint source = 0;
  alGenSources(1, &source);
  // Effects and music are not positioned in the 3D scene.
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
  const VoiceId id = next_++;
  voices_[id].source = source;
  return id;
}

void OpenALAudioDevice::DestroyVoice(VoiceId voice) {
  Voice* v = Find(voice);
  if (!v) return;
  alSourceStop(v->source);
  alDeleteSources(1, &v->source);
  voices_.erase(voice);
}

void OpenALAudioDevice::SetClip(VoiceId voice, std::shared_ptr<const AudioClip> clip) {
  Voice* v = Find(voice);
  if (!v) return;
  // OpenAL refuses a new buffer on a source that is playing or paused, so it is stopped first.
  // Detaching the old buffer lets it be deleted later, and leaves a null or empty clip with
  // nothing attached.
  alSourceStop(v->source);
  alSourcei(v->source, AL_BUFFER, 0);
  v->clip = std::move(clip);
  if (v->clip && v->clip->samples() > 0) {
    alSourcei(v->source, AL_BUFFER, static_cast<ALint>(BufferFor(v->clip)));
  }
  v->smoother.Reset(0.0);
}

void OpenALAudioDevice::SetVolume(VoiceId voice, float volume) {
  // OpenAL rejects a negative gain, hence the floor at 0.
  if (Voice* v = Find(voice)) alSourcef(v->source, AL_GAIN, std::max(0.0f, volume));
}

void OpenALAudioDevice::SetPitch(VoiceId voice, float pitch) {
  Voice* v = Find(voice);
  if (!v) return;
  // OpenAL refuses a pitch of zero or less; the smallest it mixes stands in for "stopped".
  v->pitch = std::max(pitch, 0.0001f);
  // The stored pitch is the raised one, so GetHeardPosition() computes with the same rate the
  // source was given.
  alSourcef(v->source, AL_PITCH, v->pitch);
}

void OpenALAudioDevice::SetLoop(VoiceId voice, bool loop) {
  if (Voice* v = Find(voice)) alSourcei(v->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

// Takes `frames` as the new start point: the smoother starts over from it, and GetHeardPosition()
// holds there until the sound has passed it.
void OpenALAudioDevice::Restart(Voice& v, double frames) {
  v.smoother.Reset(frames);
  v.startFrames = frames;
  v.heardStart = false;
}

void OpenALAudioDevice::Play(VoiceId voice) {
  Voice* v = Find(voice);
  if (!v || !v->clip || v->clip->samples() == 0) return;
  alSourcePlay(v->source);
  // Read back from the source, so a resumed voice holds at the place where it was paused, not at
  // 0.
  Restart(*v, ReadOffset(voice).frames);
}

void OpenALAudioDevice::Pause(VoiceId voice) {
  Voice* v = Find(voice);
  if (!v) return;
  alSourcePause(v->source);
  v->smoother.Reset(ReadOffset(voice).frames);
}

void OpenALAudioDevice::Stop(VoiceId voice) {
  Voice* v = Find(voice);
  if (!v) return;
  alSourceStop(v->source);
  alSourceRewind(v->source);
  Restart(*v, 0.0);
}

bool OpenALAudioDevice::IsPlaying(VoiceId voice) {
  Voice* v = Find(voice);
  if (!v) return false;
  // AL_INITIAL stands if the query writes nothing, which counts as not playing.
  ALint state = AL_INITIAL;
  alGetSourcei(v->source, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

OpenALAudioDevice::OffsetReading OpenALAudioDevice::ReadOffset(VoiceId voice) {
  OffsetReading out;
  Voice* v = Find(voice);
  if (!v) return out;
  if (g_getSourcei64v) {
    ALint64SOFT values[2] = {0, 0};
    g_getSourcei64v(v->source, AL_SAMPLE_OFFSET_LATENCY_SOFT, values);
    out.frames = static_cast<double>(values[0]) / 4294967296.0;  // 32.32 fixed point
    // The latency comes in nanoseconds: 20000000 are 0.02 s.
    out.latencySeconds = static_cast<double>(values[1]) * 1e-9;
  } else {
    ALfloat offset = 0.0f;
    alGetSourcef(v->source, AL_SAMPLE_OFFSET, &offset);
    out.frames = offset;
    // Without the extension the latency is taken to be one mixer period.
    out.latencySeconds = periodSeconds_;
  }
  return out;
}

unsigned OpenALAudioDevice::SourceOf(VoiceId voice) {
  Voice* v = Find(voice);
  return v ? v->source : 0;
}

int64_t OpenALAudioDevice::GetSampleOffset(VoiceId voice) {
  return static_cast<int64_t>(std::floor(ReadOffset(voice).frames));
}

void OpenALAudioDevice::SetSampleOffset(VoiceId voice, int64_t frames) {
  Voice* v = Find(voice);
  if (!v || !v->clip) return;
  // The last valid offset is one before the length, so 1000 frames allow 0 to 999. The inner max
  // keeps the range valid for an empty clip, where only 0 is left.
  frames = std::clamp<int64_t>(frames, 0, std::max<int64_t>(0, v->clip->samples() - 1));
  alSourcei(v->source, AL_SAMPLE_OFFSET, static_cast<ALint>(frames));
  Restart(*v, static_cast<double>(frames));
}

double OpenALAudioDevice::GetHeardPosition(VoiceId voice) {
  Voice* v = Find(voice);
  if (!v || !v->clip) return 0.0;
  const OffsetReading reading = ReadOffset(voice);
  // Clip frames per real second: 44100 Hz at pitch 1.5 is 66150, so a latency of 0.02 s puts the
  // heard position 1323 frames behind.
  const double rate = v->clip->frequency() * static_cast<double>(v->pitch);
  const bool playing = IsPlaying(voice);
  // Runs before the early return below, so the smoother is also told when the voice is not
  // playing.
  const double smoothed =
      v->smoother.Update(reading.frames, SteadyNow(), rate, periodSeconds_, playing);
  if (!playing) return reading.frames;
  double heard = smoothed - reading.latencySeconds * rate;
  // Until the first mixed sample comes out, what is heard is still the start point.
  if (!v->heardStart) {
    // Latched once passed, so a looping voice that wraps to before its start point is not held
    // there again.
    if (heard > v->startFrames) {
      v->heardStart = true;
    } else {
      heard = v->startFrames;
    }
  }
  // Taking off the latency can give a negative value near the clip's start, for example just after
  // a loop wraps.
  return std::max(0.0, heard);
}

void OpenALAudioDevice::Update() {
  // Buffers of clips nobody holds any more are freed (a voice holds its clip while attached).
  for (auto it = buffers_.begin(); it != buffers_.end();) {
    // OpenAL holds its own copy of the samples, which outlives the clip until it is released here.
    if (it->second.clip.expired()) {
      alDeleteBuffers(1, &it->second.buffer);
      it = buffers_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace engine
