#pragma once
#include <cstdint>
#include <string_view>

// The meaningful range of every number that song records, levels and lane-weight sets carry. A
// downloaded file is outside data: a value beyond its range is clamped (with a log line) so the
// game never counts to two billion or allocates by a stranger's number; a value that has no
// sensible nearest (not a number, a speed of zero) is refused.
class ContentLimits {
 public:
  // Songs run minutes; half an hour of track time is far beyond any level.
  static constexpr int kMaxTrackMs = 30 * 60 * 1000;
  // More hit points than notes anyone could miss in a level; the display lights what it has.
  static constexpr int kMinHP = 1;
  static constexpr int kMaxHP = 99;
  static constexpr float kMinSpeed = 0.05f;
  static constexpr float kMaxSpeed = 10.0f;
  static constexpr float kMinBPM = 1.0f;
  static constexpr float kMaxBPM = 1000.0f;
  static constexpr int kMaxUnlockNum = 1000000000;
  // A multi-hit note hit more than a thousand times is no longer a note.
  static constexpr int kMaxHits = 1000;
  static constexpr int kMaxHitInterval = 10000;
  static constexpr float kMaxMoveSpeed = 20.0f;
  // Lane weights are relative; a million keeps every ratio a person would write.
  static constexpr int kMaxWeight = 1000000;
  // Sideways offsets in lane widths: a few lanes either way is already off the track.
  static constexpr float kMaxOffset = 4.0f;
  static constexpr int kLanes = 4;
  // A level's own lane wins even off the track (the next draw brings the notes back); beyond this
  // many lanes either way it is clamped, so lane arithmetic stays small.
  static constexpr int kMaxLevelLane = 16;

  // Pictures from a server (song covers, promotion icons, avatars) show a few hundred pixels across;
  // 4096 x 4096 (64 MB decoded) keeps every real one, while a 746 KB PNG of 16000 x 16000 would
  // decode to 1 GB. Judged from the picture's header, before decoding.
  static constexpr int64_t kMaxPicturePixels = int64_t{4096} * 4096;

  // Level files: a long level of thousands of notes, sealed, is a few hundred KB; 16 MB keeps
  // any real one while a 10 GB file named by a shared replay is refused before it is read.
  static constexpr uint64_t kMaxLevelFileBytes = 16u << 20;
  // Lane-weight sets and song records are a few hundred bytes each.
  static constexpr uint64_t kMaxLaneWeightFileBytes = 1u << 20;
  static constexpr uint64_t kMaxSongRecordFileBytes = 1u << 20;

  // Files and answers from outside, in bytes, and the records a downloaded list may hold. A file
  // over its limit is refused before it is read (a download stops at the limit).
  // 999 song ids with four levels each; a list of more records is not a catalogue.
  static constexpr int kMaxSongListRecords = 4000;
  // 4000 sealed records of about 250 bytes are 1 MB; four times that leaves room for long names.
  static constexpr int64_t kMaxSongListBytes = 4ll << 20;
  // Any other sealed data file read from the data folder (levels): half an hour of notes at 100 a
  // second is 180,000; its bytes are bounded as any level file's.
  static constexpr int kMaxDataFileRecords = 200000;
  static constexpr int64_t kMaxDataFileBytes = static_cast<int64_t>(kMaxLevelFileBytes);
  // Fifteen minutes of MP3 at 320 kbit/s are 36 MB.
  static constexpr int64_t kMaxMusicFileBytes = 48ll << 20;
  // Covers, avatars and promotion pictures are a few hundred kilobytes.
  static constexpr int64_t kMaxPictureFileBytes = 8ll << 20;
  // A download whose caller names no limit of its own.
  static constexpr int64_t kMaxDownloadBytes = 64ll << 20;
  // A game-server answer carries one player's save (tens of kilobytes).
  static constexpr int64_t kMaxServerAnswerBytes = 4ll << 20;

  // `value` within [lo, hi]; a clamped value is logged as `what`.
  static int Bounded(std::string_view what, int value, int lo, int hi);
  // The same for decimals; throws std::invalid_argument for NaN or an infinity.
  static float Bounded(std::string_view what, float value, float lo, float hi);
  // Throws std::invalid_argument unless `value` is a finite number above zero.
  static float Positive(std::string_view what, float value);

  // A text cut for a log line: at most `limit` bytes, cut on a character boundary.
  static std::string_view Excerpt(std::string_view text, size_t limit = 40);
};
