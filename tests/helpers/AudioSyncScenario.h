#pragma once
// A song played in real time through OpenAL's wave output (the mix goes to a file), paused and
// resumed, sped up for its last part; the track clock is compared with what is heard at every
// frame, and the written file is searched for the places where the music stopped and resumed.
// Shared by the sync test's child process and the sync benchmark.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/OpenALAudioDevice.h"

namespace syncscenario {

struct Options {
  double playSeconds = 180.0;  // music time with the clock running
  int pauses = 10;
  std::vector<double> pauseLengths = {0.5, 1.0, 3.0};  // cycled
  double fastFrom = 120.0;  // play time from which the song runs fast
  float fastPitch = 1.3f;
  int periodSize = 256;
  std::filesystem::path workDir;
};

// What the game does to the music and the track clock; the scenario only drives it.
struct Player {
  std::function<void(std::shared_ptr<engine::AudioClip>)> setMusic;
  std::function<void()> start;  // GameStart
  std::function<void()> pause;  // GamePause
  std::function<void(float)> setSpeed;
  std::function<int()> trackTime;
  std::function<engine::AudioSource*()> music;
};

struct Result {
  bool opened = false;
  std::string device;
  int frames = 0;
  std::vector<double> diffsMs;     // track time minus heard position, every running frame
  std::vector<double> steadyDiffsMs;  // the same against the heard position on a steady clock
  std::vector<double> rawDiffsMs;  // the same against the unsmoothed offset minus latency
  std::vector<double> resumeJumpsMs;  // in the written file: resumed position minus stopped one
  int resumesFound = 0;
  double latencyMs = 0.0;
  double periodMs = 0.0;
  // Longest wait between two moves of the offset while playing, and between two frames: on a
  // starved machine the mixer thread or the loop runs late and the measurement says little.
  double mixerStallMs = 0.0;
  double frameStallMs = 0.0;
};

inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  for (double& x : v) x = std::fabs(x);
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * v.size())) - 1);
  return v[i];
}
inline double MaxAbs(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

// A tone melody over quiet seeded noise: musical enough to listen to, and the noise makes every
// position of the song distinguishable for the file analysis.
inline std::shared_ptr<engine::AudioClip> MakeSong(double seconds) {
  const int rate = 44100;
  std::vector<float> pcm(static_cast<size_t>(seconds * rate));
  uint32_t state = 12345;
  const double notes[] = {261.6, 329.6, 392.0, 523.3, 392.0, 329.6, 293.7, 349.2};
  for (size_t i = 0; i < pcm.size(); ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const double noise = state / 2147483648.0 - 1.0;
    const double t = static_cast<double>(i) / rate;
    const double hz = notes[static_cast<size_t>(t * 4.0) % 8];
    pcm[i] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * hz * t) + 0.25 * noise);
  }
  return engine::AudioClip::Create("syncSong", rate, 1, std::move(pcm));
}

// Records every change of the music source's offset with the moment it was seen, from a thread
// polling far faster than the mixer updates: the "corners" of the stepped offset.
class OffsetPoller {
 public:
  struct Corner {
    double time;
    double frames;
    int segment;
    int group;  // changes at every seek and every pitch change: one straight line each
  };
  explicit OffsetPoller(unsigned source) : source_(source) {
    getI64_ = reinterpret_cast<LPALGETSOURCEI64VSOFT>(alGetProcAddress("alGetSourcei64vSOFT"));
    thread_ = std::thread([this] { Run(); });
  }
  ~OffsetPoller() {
    stop_ = true;
    thread_.join();
  }
  void BeginSegment(double startFrames) {
    std::lock_guard lock(mutex_);
    ++segment_;
    ++group_;
    segmentStart_ = startFrames;
  }
  void BeginGroup() {
    std::lock_guard lock(mutex_);
    ++group_;
  }
  int group() {
    std::lock_guard lock(mutex_);
    return group_;
  }
  std::vector<Corner> corners() {
    std::lock_guard lock(mutex_);
    return corners_;
  }
  static double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }

 private:
  void Run() {
    double last = -1.0;
    while (!stop_) {
      ALint64SOFT v[2] = {0, 0};
      getI64_(source_, AL_SAMPLE_OFFSET_LATENCY_SOFT, v);
      const double frames = static_cast<double>(v[0]) / 4294967296.0;
      const double now = Now();
      {
        std::lock_guard lock(mutex_);
        if (frames != last && frames > segmentStart_) corners_.push_back({now, frames, segment_, group_});
      }
      last = frames;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  unsigned source_;
  LPALGETSOURCEI64VSOFT getI64_ = nullptr;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Corner> corners_;
  int segment_ = 0;
  int group_ = 0;
  double segmentStart_ = 1e18;
  std::thread thread_;
};

struct Frame {
  double time;
  int trackMs;
  int segment;
  double rawHeardMs;  // offset now minus latency, as the game could read it
  float pitch;
  int group;
};
struct Segment {
  double startFrames;
  float pitch;
};

// Where in `song` (at `pitch`) the output window `out` came from: the start position in song
// frames, searched over [from, to).
inline int64_t Locate(const std::vector<float>& song, const std::vector<float>& out, double pitch,
                      int64_t from, int64_t to) {
  double best = -2.0;
  int64_t bestPos = from;
  from = std::max<int64_t>(0, from);
  for (int64_t pos = from; pos < to; ++pos) {
    double so = 0, ss = 0, oo = 0;
    for (size_t j = 0; j < out.size(); ++j) {
      const double x = pos + j * pitch;
      const auto i = static_cast<size_t>(x);
      if (i + 1 >= song.size()) return bestPos;
      const double f = x - static_cast<double>(i);
      const double s = song[i] * (1.0 - f) + song[i + 1] * f;
      so += s * out[j];
      ss += s * s;
      oo += out[j] * out[j];
    }
    const double c = so / std::sqrt(ss * oo + 1e-30);
    if (c > best) {
      best = c;
      bestPos = pos;
    }
  }
  return bestPos;
}

// Each pause is a silent stretch in the file. The audio just before it and just after it is
// located in the song; a resume that carries on where the music stopped gives a jump of zero.
inline void AnalyseWave(const std::filesystem::path& wav, const std::vector<float>& song,
                        const std::vector<Segment>& segments, Result& result) {
  SF_INFO info{};
  SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
  if (!f) return;
  std::vector<float> all(static_cast<size_t>(info.frames * info.channels));
  sf_readf_float(f, all.data(), info.frames);
  sf_close(f);
  std::vector<float> left(static_cast<size_t>(info.frames));
  for (int64_t i = 0; i < info.frames; ++i) left[static_cast<size_t>(i)] = all[static_cast<size_t>(i * info.channels)];
  // Silent runs longer than 50 ms after the music began.
  std::vector<std::pair<int64_t, int64_t>> gaps;
  const int64_t minGap = info.samplerate / 20;
  int64_t runStart = -1;
  bool begun = false;
  for (int64_t i = 0; i < static_cast<int64_t>(left.size()); ++i) {
    const bool quiet = std::fabs(left[static_cast<size_t>(i)]) < 1e-7f;
    if (!quiet) {
      if (begun && runStart >= 0 && i - runStart >= minGap) gaps.push_back({runStart, i});
      begun = true;
      runStart = -1;
    } else if (runStart < 0) {
      runStart = i;
    }
  }
  const size_t window = 1024;
  const int64_t margin = 64;  // keep clear of any ramp at the edges of the sound
  const int64_t search = song.size() > 0 ? 44100 / 10 : 0;
  for (size_t g = 0; g < gaps.size() && g + 1 < segments.size(); ++g) {
    const auto [gapStart, gapEnd] = gaps[g];
    const Segment& next = segments[g + 1];
    const double pitch = next.pitch;
    if (gapStart < static_cast<int64_t>(window) + margin) continue;
    std::vector<float> before(left.begin() + (gapStart - margin - static_cast<int64_t>(window)),
                              left.begin() + (gapStart - margin));
    std::vector<float> after(left.begin() + gapEnd + margin,
                             left.begin() + gapEnd + margin + static_cast<int64_t>(window));
    const auto expected = static_cast<int64_t>(next.startFrames);
    const int64_t stopped =
        Locate(song, before, pitch, expected - search, expected + search) +
        static_cast<int64_t>(std::llround((window + margin) * pitch));
    const int64_t resumed =
        Locate(song, after, pitch, expected - search, expected + search) -
        static_cast<int64_t>(std::llround(margin * pitch));
    result.resumeJumpsMs.push_back((resumed - stopped) * 1000.0 / 44100.0);
  }
  result.resumesFound = static_cast<int>(gaps.size());
}

// The heard position at `t` from the corners of its segment: the stepped offset is exact at the
// moment it moves, so the position in between is the line through those moments; minus the
// output latency, and never before the segment's start point (nothing of it was heard yet).
inline double HeardAt(const std::vector<OffsetPoller::Corner>& corners, size_t& cursor, double t,
                      int segment, const Segment& seg, float pitch, double latencySeconds) {
  const double rate = 44100.0 * pitch;
  while (cursor < corners.size() && (corners[cursor].segment < segment ||
                                     (corners[cursor].segment == segment && corners[cursor].time <= t))) {
    ++cursor;
  }
  // cursor: first corner of this segment after t (or end).
  const OffsetPoller::Corner* prev = cursor > 0 && corners[cursor - 1].segment == segment ? &corners[cursor - 1] : nullptr;
  const OffsetPoller::Corner* next = cursor < corners.size() && corners[cursor].segment == segment ? &corners[cursor] : nullptr;
  double offset;
  if (prev && next) {
    offset = prev->frames + (next->frames - prev->frames) * (t - prev->time) / (next->time - prev->time);
  } else if (prev) {
    offset = prev->frames + (t - prev->time) * rate;
  } else if (next) {
    offset = std::max(seg.startFrames, next->frames - (next->time - t) * rate);
  } else {
    offset = seg.startFrames;
  }
  return std::max(seg.startFrames, offset - latencySeconds * rate) * 1000.0 / 44100.0;
}

// The heard position on a steady output clock: a real output plays its queue at an even rate
// whatever the mixer thread's scheduling, so the offset's update moments are fitted with a
// straight line over +-0.1 s (one line per seek and pitch) instead of joined point to point.
inline double HeardOnSteadyClock(const std::vector<OffsetPoller::Corner>& corners, double t, int group,
                                 const Segment& seg, float pitch, double latencySeconds, double fallbackMs) {
  const auto lo = std::lower_bound(corners.begin(), corners.end(), t - 0.1,
                                   [](const OffsetPoller::Corner& c, double v) { return c.time < v; });
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (auto it = lo; it != corners.end() && it->time <= t + 0.1; ++it) {
    if (it->group != group) continue;
    const double x = it->time - t;
    n += 1;
    sx += x;
    sy += it->frames;
    sxx += x * x;
    sxy += x * it->frames;
  }
  const double det = n * sxx - sx * sx;
  if (n < 6 || std::fabs(det) < 1e-12) return fallbackMs;
  const double atT = (sy * sxx - sx * sxy) / det;
  const double rate = 44100.0 * pitch;
  return std::max(seg.startFrames, atT - latencySeconds * rate) * 1000.0 / 44100.0;
}

inline void WriteConfig(const Options& o) {
  std::filesystem::create_directories(o.workDir);
  std::ofstream conf(o.workDir / "alsoft.conf");
  conf << "[general]\ndrivers = wave\nfrequency = 44100\nperiod_size = " << o.periodSize
       << "\nresampler = linear\n[wave]\nfile = " << (o.workDir / "mix.wav").string() << "\n";
  conf.close();
  setenv("ALSOFT_CONF", (o.workDir / "alsoft.conf").c_str(), 1);
  // The test environment asks for OpenAL's null output; this run needs the wave writer.
  setenv("ALSOFT_DRIVERS", "wave", 1);
}

// Runs the scenario on a fresh engine whose clock follows real time, 60 frames a second.
inline Result Run(const Options& o, engine::Engine& eng, const Player& player) {
  Result result;
  auto& audio = engine::AudioSystem::Get();
  if (!audio.OpenOutput()) return result;
  auto* device = dynamic_cast<engine::OpenALAudioDevice*>(&audio.device());
  if (!device) return result;
  result.opened = true;
  result.device = device->Name();
  result.periodMs = device->periodSeconds() * 1000.0;

  const double songSeconds = o.fastFrom + (o.playSeconds - o.fastFrom) * o.fastPitch + 2.0;
  auto song = MakeSong(songSeconds);
  player.setMusic(song);
  player.setSpeed(1.0f);
  engine::AudioSource* music = player.music();
  // At full volume whatever the profile holds: the probe listens for the music's own gaps.
  music->SetVolume(1.0f);
  auto poller = std::make_unique<OffsetPoller>(device->SourceOf(music->voiceId()));

  std::vector<double> pauseAt;
  for (int k = 1; k <= o.pauses; ++k) pauseAt.push_back(o.playSeconds * k / (o.pauses + 1));
  std::vector<Segment> segments;
  std::vector<Frame> frames;
  double latency = 0.0;
  float pitch = 1.0f;

  const double frameTime = 1.0 / 60.0;
  double last = OffsetPoller::Now();
  double playTime = 0.0;
  size_t nextPause = 0;
  int segment = 0;
  bool fast = false;
  auto beginSegment = [&] {
    player.start();
    const double start = static_cast<double>(music->timeSamples());
    poller->BeginSegment(start);
    ++segment;
    segments.push_back({start, pitch});
  };
  beginSegment();
  while (playTime < o.playSeconds) {
    const double deadline = last + frameTime;
    while (OffsetPoller::Now() < deadline) std::this_thread::sleep_for(std::chrono::microseconds(300));
    const double now = OffsetPoller::Now();
    eng.Frame(now - last);
    playTime += now - last;
    last = now;
    // The reading is made (and the heard position sampled) now, which on a busy machine can be
    // well after the frame began.
    const double readAt = OffsetPoller::Now();
    const int track = player.trackTime();
    const auto reading = device->ReadOffset(music->voiceId());
    latency = reading.latencySeconds;
    const double raw = std::max(segments.back().startFrames, reading.frames - latency * 44100.0 * pitch);
    frames.push_back({readAt, track, segment, raw * 1000.0 / 44100.0, pitch, poller->group()});
    if (!fast && playTime >= o.fastFrom) {
      fast = true;
      pitch = o.fastPitch;
      player.setSpeed(pitch);
      poller->BeginGroup();
    }
    if (nextPause < pauseAt.size() && playTime >= pauseAt[nextPause]) {
      player.pause();
      const double resumeAt = now + o.pauseLengths[nextPause % o.pauseLengths.size()];
      ++nextPause;
      while (OffsetPoller::Now() < resumeAt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const double t = OffsetPoller::Now();
        eng.Frame(t - last);  // frames go on while paused; the clock stands
        last = t;
      }
      beginSegment();
    }
  }
  player.pause();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  result.latencyMs = latency * 1000.0;
  result.frames = static_cast<int>(frames.size());

  const auto corners = poller->corners();
  poller.reset();
  for (size_t i = 1; i < corners.size(); ++i) {
    if (corners[i].group == corners[i - 1].group) {
      result.mixerStallMs = std::max(result.mixerStallMs, (corners[i].time - corners[i - 1].time) * 1000.0);
    }
  }
  for (size_t i = 1; i < frames.size(); ++i) {
    if (frames[i].segment == frames[i - 1].segment) {
      result.frameStallMs = std::max(result.frameStallMs, (frames[i].time - frames[i - 1].time) * 1000.0);
    }
  }
  size_t cursor = 0;
  for (const Frame& f : frames) {
    const Segment& seg = segments[static_cast<size_t>(f.segment - 1)];
    const double heard = HeardAt(corners, cursor, f.time, f.segment, seg, f.pitch, latency);
    result.diffsMs.push_back(f.trackMs - heard);
    const double steady = HeardOnSteadyClock(corners, f.time, f.group, seg, f.pitch, latency, heard);
    result.steadyDiffsMs.push_back(f.trackMs - steady);
    result.rawDiffsMs.push_back(f.trackMs - f.rawHeardMs);
    if (std::getenv("SYNC_TRACE")) {
      std::fprintf(stderr, "%.4f seg %d track %d heard %.2f raw %.2f diff %.2f\n", f.time, f.segment,
                   f.trackMs, heard, f.rawHeardMs, f.trackMs - heard);
    }
  }
  // Closing the device finishes the file.
  audio.UseSilentDevice();
  AnalyseWave(o.workDir / "mix.wav", song->pcm(), segments, result);
  return result;
}

inline nlohmann::json ToJson(const Result& r) {
  nlohmann::json out;
  out["opened"] = r.opened;
  out["device"] = r.device;
  out["frames"] = r.frames;
  out["p50"] = Percentile(r.diffsMs, 0.5);
  out["p99"] = Percentile(r.diffsMs, 0.99);
  out["max"] = MaxAbs(r.diffsMs);
  out["steadyP99"] = Percentile(r.steadyDiffsMs, 0.99);
  out["steadyMax"] = MaxAbs(r.steadyDiffsMs);
  out["rawP99"] = Percentile(r.rawDiffsMs, 0.99);
  out["rawMax"] = MaxAbs(r.rawDiffsMs);
  out["latencyMs"] = r.latencyMs;
  out["periodMs"] = r.periodMs;
  out["resumesFound"] = r.resumesFound;
  out["mixerStallMs"] = r.mixerStallMs;
  out["frameStallMs"] = r.frameStallMs;
  out["resumeJumpsMs"] = r.resumeJumpsMs;
  return out;
}

}  // namespace syncscenario
