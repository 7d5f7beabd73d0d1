#include "gameplay/RunResult.h"

#include <cmath>

#include "gameplay/GameManager.h"
#include "gameplay/GlobalColck.h"
#include "gameplay/NoteManager.h"
#include "gameplay/ReplayTape.h"
#include "gameplay/Run.h"
#include "gameplay/RunRecorder.h"
#include "gameplay/RunStats.h"

double RunResult::Accuracy(int perfect, int cool, int miss) {
  return RunStats::AccuracyOf(perfect, cool, miss).value_or(-1.0);
}

nlohmann::ordered_json RunResult::Build(const GameManager& game, const NoteManager& spawner,
                                        const RunRecorder& recorder, const Context& context) {
  nlohmann::ordered_json out;
  SongDataPtr song = game.GetPlayingSong();
  out["level_id"] = song ? song->LevelID : 0;
  out["difficulty"] = song ? song->Difficulty : "";
  out["won"] = context.endedBy == "song_end";
  out["ended_by"] = context.endedBy;
  out["score"] = game.run().Score;
  out["total_score"] = spawner.TotalScore;
  out["max_combo"] = recorder.maxCombo;
  out["perfect"] = recorder.perfect;
  out["cool"] = recorder.cool;
  out["miss"] = recorder.miss;
  out["bombs_hit"] = recorder.bombsHit;
  out["stars"] = game.run().Star;
  out["hp"] = game.run().HP;
  out["full_combo"] = game.run().isFullCombo;
  out["all_clear"] = game.run().isAllClear;
  out["coins"] = game.run().ExtraCoinNum;
  out["endless_loops"] = context.endlessLoops;
  out["stopped_at_max_loops"] = context.endedBy == "max_loops";
  out["song_speed"] = std::round(static_cast<double>(spawner.SongSpeed) * 1000.0) / 1000.0;
  out["track_ms"] = GlobalColck::GetTrackTime();
  out["frames"] = context.frames;
  out["fps"] = context.fps;
  out["seed"] = context.seed;
  out["player"] = context.player;
  out["first_play"] = ReplayTape::IsFirstPlay();
  return out;
}
