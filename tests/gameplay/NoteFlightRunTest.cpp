#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/app/Engine.h"
#include "engine/app/EngineSystem.h"
#include "engine/core/GameObject.h"
#include "engine/io/KeyValueStore.h"
#include "engine/render/MeshRenderer.h"
#include "gameplay/GlobalColck.h"
#include "gameplay/LevelDriver.h"
#include "gameplay/NoteManager.h"
#include "gameplay/NoteObject.h"
#include "gameplay/ReplayData.h"
#include "player/PlaySettings.h"

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(TEMPOSIGHT_SOURCE_DIR) / "tests/fixtures/gameplay";
// The first note is watched from this long before it meets the sight.
constexpr int kWatchMs = 400;

struct FlightOutcome {
  std::string result;
  std::string replay;
  // The first note: the judged time it was first drawn at, and its drawn and judged depths
  // (world) at the first frame kWatchMs or less before its time.
  std::optional<int> firstDrawnMs;
  float drawnDepth = 0.0f, judgedDepth = 0.0f;
  bool watched = false;
  int shownEarly = 0;
  int noteMs = 0;
};

struct FirstNoteWatch : engine::EngineSystem {
  FlightOutcome* out = nullptr;
  void OnEndOfFrame() override {
    NoteManager* notes = NoteManager::Instance();
    if (!out || !notes || notes->NoteList.empty()) return;
    out->shownEarly = notes->shownNotes;
    out->noteMs = notes->NoteList[0].Time;
    const int now = GlobalColck::GetJudgedTime();
    // Before its launch a note of a longer flight is drawn by a stand-in.
    if (engine::GameObject* standIn = engine::GameObject::Find("Shown1"); standIn && !out->firstDrawnMs) {
      auto* renderer = standIn->GetComponent<engine::MeshRenderer>();
      if (renderer && renderer->enabled()) out->firstDrawnMs = now;
    }
    for (const engine::Ref<NoteObject>& ref : notes->SceneNotes()) {
      NoteObject* note = ref.Get();
      if (!note || note->gameObject()->name() != "Note1" || !note->noteRenderer) continue;
      if (!out->firstDrawnMs && note->noteRenderer->enabled()) out->firstDrawnMs = now;
      if (!out->watched && now >= notes->NoteList[0].Time - kWatchMs) {
        out->watched = true;
        out->judgedDepth = note->gameObject()->transform().position().z;
        out->drawnDepth = out->judgedDepth + note->noteRenderer->drawOffset().z;
      }
    }
  }
};

// The fixture level played by the good player (which misses now and then, so judgements vary)
// with the profile's note flight set to `flightMs`.
FlightOutcome PlayAtFlight(int flightMs) {
  LevelDriver::Options o;
  o.levelFile = kFixtures / "all_types.json";
  o.songRecord = kFixtures / "song_normal.json";
  o.pathWeights = kFixtures / "pathweights.json";
  o.player = "good";
  o.fps = 60;
  o.seed = 5;
  o.version = "test-version";
  ReplayData recorded;
  o.recordInto = &recorded;
  FlightOutcome out;
  o.attach = [&](engine::Engine& engine) -> std::shared_ptr<void> {
    EXPECT_TRUE(PlaySettings::SetNoteFlightMs(flightMs));
    engine.System<FirstNoteWatch>().out = &out;
    return nullptr;
  };
  std::string error;
  const auto result = LevelDriver::PlayHeadless(o, error);
  EXPECT_TRUE(result) << error;
  out.result = result ? result->dump() : "";
  out.replay = recorded.ToText();
  return out;
}

// How long a note flies changes where it is drawn, never how the run is judged: the same run at
// the shortest, the usual and the longest flight gives the byte-identical result and recording,
// while the notes are drawn from earlier (or later) on and at other depths on the way.
TEST(NoteFlightRunTest, TheNoteFlightChangesTheDrawingButNotTheResult) {
  const FlightOutcome usual = PlayAtFlight(PlaySettings::kDefaultNoteFlightMs);
  ASSERT_NE(usual.result.find("\"ended_by\":\"song_end\""), std::string::npos) << usual.result;
  ASSERT_TRUE(usual.watched && usual.firstDrawnMs);
  EXPECT_FLOAT_EQ(usual.drawnDepth, usual.judgedDepth) << "the usual flight is drawn where it is judged";
  EXPECT_EQ(usual.shownEarly, 0);

  const FlightOutcome quick = PlayAtFlight(750);
  const FlightOutcome slow = PlayAtFlight(3000);
  for (const FlightOutcome* o : {&quick, &slow}) {
    SCOPED_TRACE(o == &quick ? "0.75 s" : "3 s");
    EXPECT_EQ(o->result, usual.result);
    EXPECT_EQ(o->replay, usual.replay);
    ASSERT_TRUE(o->watched && o->firstDrawnMs);
    EXPECT_FLOAT_EQ(o->judgedDepth, usual.judgedDepth) << "judged where the usual flight has it";
  }
  // Drawn from 1.5 s and 0.75 s before the note's time (a frame late at most), and at 3 s from
  // the first frame of the run.
  // The fixture's first note is at 2 s: the longest flight shows it from the start of the run.
  ASSERT_EQ(usual.noteMs, 2000);
  EXPECT_NEAR(*usual.firstDrawnMs, 500, 20);
  EXPECT_NEAR(*quick.firstDrawnMs, 1250, 20);
  EXPECT_LE(*slow.firstDrawnMs, 20);
  EXPECT_GT(slow.shownEarly, 0);
  // 0.4 s before its time a note has 0.4 of its 0.75 s, 1.5 s or 3 s flight still to go: the
  // drawn distance to the sight shrinks with a longer flight.
  EXPECT_GT(quick.drawnDepth, usual.drawnDepth + 1.0f);
  EXPECT_LT(slow.drawnDepth, usual.drawnDepth - 1.0f);
}

TEST(NoteFlightRunTest, TheSettingTakesOnlyItsStepsAndAHostileValueGivesTheDefault) {
  engine::Engine engine;
  EXPECT_EQ(PlaySettings::NoteFlightMs(), PlaySettings::kDefaultNoteFlightMs);
  EXPECT_TRUE(PlaySettings::SetNoteFlightMs(2500));
  EXPECT_EQ(PlaySettings::NoteFlightMs(), 2500);
  for (int bad : {0, -1500, 1499, 100000}) EXPECT_FALSE(PlaySettings::SetNoteFlightMs(bad)) << bad;
  EXPECT_EQ(PlaySettings::NoteFlightMs(), 2500);
  EXPECT_EQ(PlaySettings::NextNoteFlightMs(2500), 3000);
  EXPECT_EQ(PlaySettings::NextNoteFlightMs(3000), 750) << "round again";
  engine.prefs().SetInt("PlayerNoteFlightMs", 7);
  EXPECT_EQ(PlaySettings::NoteFlightMs(), PlaySettings::kDefaultNoteFlightMs);
  engine.prefs().SetString("PlayerNoteFlightMs", "fast");
  EXPECT_EQ(PlaySettings::NoteFlightMs(), PlaySettings::kDefaultNoteFlightMs);
}

}  // namespace
