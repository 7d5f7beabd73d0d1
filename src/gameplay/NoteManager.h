#pragma once
#include <deque>
#include <functional>
#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/random/Random.h"
#include "gameplay/LaneMovePool.h"
#include "gameplay/LevelFileReader.h"
#include "gameplay/NoteData.h"
#include "content/PathData.h"

class NoteObject;
class SongData;

// Turns a level into flying notes: loads the notes at run set-up, creates each one a fixed lead
// time before its track time, draws its lane and sideways offset, pools finished notes, sets the
// song speed of endless loops, throws the interlude's bonus coins and dispatches every hit.
class NoteManager : public engine::Component {
 public:
  // Reads the level file `levelFileName`, handing every entry to the receiver; false on failure.
  using LevelLoader = std::function<bool(const std::string& levelFileName, const LevelFileReader::Receiver&)>;
  // The lane-weight set titled `title`, or null.
  using PathSetLookup = std::function<const PathData*(const std::string& title)>;

  static NoteManager* Instance();

  void OnEnable() override;
  void Awake() override;
  void OnDestroy() override;
  void Update() override;

  // Prepares a level for play; false (logged, and the reason kept in levelError) when the song's
  // lane-weight set cannot be used or its level file cannot be read.
  bool SetNoteList(const SongData& songData, int endlessLoopCount);
  // Why the last SetNoteList failed; empty after a successful one.
  std::string levelError;
  void ClearSceneNote();
  void CreateExtraBonus();
  static std::string GetLvFileName(const SongData& songData);
  void LoadNoteData(const nlohmann::ordered_json& entry);

  static void PathInit(LaneMovePool& list, int w0, int w1, int w2, int w3);
  void PathInit();
  int CalcPath(const LaneMovePool& list);
  int CalcPath() { return CalcPath(pathList); }
  void OffestInit();
  float CalcOffest(int path);

  // Hit dispatch of every NoteTrigger event.
  void NoteTrigger(NoteObject* note);
  // Parks a finished note for reuse.
  void ReturnToPool(NoteObject* note);
  // Every note object below noteVector (flying or parked), in creation order.
  const std::vector<engine::Ref<NoteObject>>& SceneNotes() const { return sceneNotes_; }
  // World depth of a point in the note container (its placement is read once per frame).
  float WorldDepth(const glm::vec3& local) const { return (containerToWorld_ * glm::vec4(local, 1.0f)).z; }
  // A direction of the note container in world space.
  glm::vec3 WorldDirection(const glm::vec3& local) const { return glm::vec3(containerToWorld_ * glm::vec4(local, 0.0f)); }
  // Notes are drawn this many milliseconds further along their flight (latched at set-up).
  int visualOffsetMs = 0;
  // The player's note flight over the usual one (PlaySettings::NoteFlightMs / 1500, latched at
  // set-up): notes are drawn that many times longer on their way. They are judged where the usual
  // flight has them: a note is launched into its flight at the usual time and place whatever the
  // setting, and only drawn elsewhere; with a longer flight it is shown (drawn, untouchable) from
  // earlier on.
  float flightScale = 1.0f;
  // The drawn depth of a note whose judged (local) depth is `z`, and the other way.
  float DrawnDepth(float z) const { return kHitDepth + (z - kHitDepth) / flightScale; }
  // Where notes meet the sight along the container's depth at the usual flight: the start depth
  // less 1.5 s of flight.
  static constexpr float kHitDepth = 1.0f;
  // Every note shown ahead of its launch (longer flights).
  int shownNotes = 0;

  // Where levels and lane-weight sets come from: the catalogue and the level files by default;
  // the headless command and tests point them elsewhere.
  LevelLoader levelLoader;
  PathSetLookup pathSetLookup;

  // Scene data.
  engine::GameObject* note = nullptr;  // inactive template, kept outside noteVector
  engine::Transform* noteVector = nullptr;

  std::vector<NoteData> NoteList;
  int noteTimeIndex = 0;
  std::deque<engine::Ref<NoteObject>> NotePool;
  PathData pathData;
  LaneMovePool pathList;
  std::vector<float> offList;
  int lastNotePath = 2;
  NoteData lastNote;
  glm::vec3 noteInitialPos{0.0f, -0.55f, 31.0f};
  static constexpr float pathWeight = 0.4f;
  static constexpr float minSpeed = 0.0f;
  static constexpr float maxSpeed = 3.0f;
  float SongSpeed = 0.0f;
  float NoteMoveSpeed = 1.0f;
  // What a perfect run of the loaded level scores: every note's PerfectScoreOf.
  int TotalScore = 0;

  // What one note gives a perfect run: its Perfect score, once per hit for a multi-hit note
  // (the first touch and each repeat).
  static int PerfectScoreOf(const NoteData& note);

  // Draws of the notes' flight off: cosmetic, so kept apart from the lane draws, which then come
  // out the same at every frame rate.
  engine::Random flourishRandom{0x7e3d1a5bULL};

  // Notes created so far in this scene (pooled reuse included), for diagnostics and the benchmark.
  int createdNotes = 0;

 private:
  void CreateNote();
  // Draws the lane and offset of the note `index` (the next one in order): its x in the container.
  float DrawNoteX(int index);
  // A note of a longer flight is shown before its launch by a stand-in of its own (not one of the
  // scene's notes, so the notes, their pool and their order are those of the usual flight): drawn
  // along its way, not touchable, put away at the launch.
  void ShowNoteEarly(int judgedMs);
  void DrawShownNotes(int judgedMs);
  struct ShownNote {
    engine::Ref<NoteObject> standIn;
    int index = 0;
    float x = 0.0f;
  };
  std::deque<ShownNote> shown_;
  std::deque<engine::Ref<NoteObject>> standIns_;
  int shownIndex_ = 0;
  void CreateBonusCoin(LaneMovePool& pool, int& bonusLane);
  // A lane move from `fromLane` that stays in lanes 1 to 4. Redraws like a person re-rolling, but a
  // bounded number of times: a set with no valid move from some lane must not hang the spawner.
  int DrawLaneMove(const LaneMovePool& pool, int fromLane);
  // The lane a level entry names (1 to 4), or nothing when it leaves the lane to the draw.
  static std::optional<int> LevelLane(const NoteData& entry, int noteNumber);
  static std::optional<float> LevelOffset(const NoteData& entry, int noteNumber);
  void PutNotesInTimeOrder();
  NoteObject* TakeNoteObject();
  bool LoadLevel(const SongData& songData);
  const PathData* FindPathSet(const std::string& title) const;

  std::vector<engine::Ref<NoteObject>> sceneNotes_;
  glm::mat4 containerToWorld_{1.0f};
};
