#include "gameplay/NoteManager.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "gameplay/SoundManager.h"
#include "content/DataManager.h"
#include "content/SongData.h"
#include "engine/app/Engine.h"
#include "engine/io/Log.h"
#include "engine/random/Random.h"
#include "gameplay/EffectManager.h"
#include "gameplay/GameManager.h"
#include "gameplay/GlobalColck.h"
#include "player/PlaySettings.h"
#include "gameplay/LevelFiles.h"
#include "gameplay/NoteObject.h"
#include "gameplay/Run.h"
#include "content/ContentLimits.h"
#include "content/TextValue.h"
#include "player/PlayerLocalData.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"

namespace {
// A weak handle: an engine torn down without lifecycle calls leaves no dangling instance.
engine::Ref<NoteManager> g_instance;
constexpr const char* kTag = "NoteManager";
// Enough redraws that any usable set finds its move; the fallback only serves broken sets.
constexpr int kMaxLaneDraws = 64;
constexpr int kBonusCoins = 15;
constexpr double kBonusSpacing = 0.2;
}  // namespace

NoteManager* NoteManager::Instance() { return g_instance.Get(); }

void NoteManager::Awake() {
  g_instance = this;
  EventManager<GameSceneEvent, NoteObject*>::AddListener(
      GameSceneEvent::NoteTrigger, this, [this](engine::Component*, NoteObject* hit) { NoteTrigger(hit); });
}

void NoteManager::OnEnable() { g_instance = this; }

void NoteManager::OnDestroy() {
  // Another manager may have taken the handle since, and clearing it then would leave that one
  // unreachable.
  if (g_instance.Is(this)) g_instance = nullptr;
}

void NoteManager::Update() {
  // Refreshed ahead of the early return, so the matrix follows the container even while no run is
  // playing.
  if (noteVector) containerToWorld_ = noteVector->localToWorldMatrix();
  GameManager* game = GameManager::Instance();
  if (!game || !game->IsPlay || noteTimeIndex >= static_cast<int>(NoteList.size())) return;
  const int t = GlobalColck::GetJudgedTime();
  if (flightScale > 1.0f) ShowNoteEarly(t);
  const NoteData& n = NoteList[static_cast<size_t>(noteTimeIndex)];
  // The launch leads the note's time by 1500 / NoteMoveSpeed ms. At speed 2 that is 750 ms, so a
  // note at 10000 launches once judged time passes 9250. Further notes already due wait for the
  // following frames.
  if (static_cast<float>(n.Time) - 1500.0f / NoteMoveSpeed < static_cast<float>(t)) {
    CreateNote();
    noteTimeIndex += 1;
  }
  DrawShownNotes(t);
}

// Like the launch, one note a frame and in order, only earlier by the longer flight.
void NoteManager::ShowNoteEarly(int judgedMs) {
  if (shownIndex_ < noteTimeIndex) shownIndex_ = noteTimeIndex;
  if (shownIndex_ >= static_cast<int>(NoteList.size())) return;
  const NoteData& n = NoteList[static_cast<size_t>(shownIndex_)];
  // With a flightScale of 1.5 and speed 2 the lead is 1125 ms, so a note at 10000 shows after
  // 8875, ahead of its launch after 9250.
  if (static_cast<float>(n.Time) - 1500.0f * flightScale / NoteMoveSpeed >= static_cast<float>(judgedMs)) return;
  const float x = DrawNoteX(shownIndex_);
  NoteObject* standIn = nullptr;
  while (!standIns_.empty() && !standIn) {
    standIn = standIns_.front().Get();
    standIns_.pop_front();
  }
  if (!standIn) {
    engine::GameObject* clone = engine::Instantiate(note, noteVector);
    standIn = clone->GetComponent<NoteObject>();
  }
  standIn->gameObject()->SetActive(true);
  standIn->gameObject()->SetName("Shown" + std::to_string(shownIndex_ + 1));
  standIn->gameObject()->transform().SetLocalPosition({x, noteInitialPos.y, noteInitialPos.z + 1.0f});
  standIn->gameObject()->transform().SetLocalScale(glm::vec3(0.2f));
  standIn->InitNote(shownIndex_, n);
  standIn->IsCanTouch = standIn->IsCanMove = false;
  shown_.push_back({engine::Ref<NoteObject>(standIn), shownIndex_, x});
  ++shownIndex_;
  ++shownNotes;
}

// A stand-in stays beyond the start depth (nothing meets it there) and is drawn where the longer
// flight has its note now.
void NoteManager::DrawShownNotes(int judgedMs) {
  for (const ShownNote& s : shown_) {
    NoteObject* standIn = s.standIn.Get();
    if (!standIn) continue;
    const float msLeft = static_cast<float>(NoteList[static_cast<size_t>(s.index)].Time - judgedMs);
    // The depth the note would have at this moment: the hit depth plus speed times the seconds
    // left, 0.001 turning milliseconds into seconds.
    const float judged = kHitDepth + NoteObject::NoteSpeed * NoteMoveSpeed * msLeft * 0.001f;
    engine::Transform& t = standIn->gameObject()->transform();
    glm::vec3 p = t.localPosition();
    // The object itself is held at least 1 beyond the start depth, and DrawAt gets the difference
    // to where it should appear. If the start depth is 30, a judged depth of 40 puts it at 40,
    // while at 28 it stays at 31 and is drawn DrawnDepth(28) - 31 away.
    p.z = std::max(judged, noteInitialPos.z + 1.0f);
    t.SetLocalPosition(p);
    standIn->DrawAt(DrawnDepth(judged) - p.z);
  }
}

// On false the run must not start: after a load failure NoteList may still hold the entries read
// before the damage.
bool NoteManager::SetNoteList(const SongData& songData, int endlessLoopCount) {
  NotePool.clear();
  pathList.Clear();
  // The playing song's set title wins over the one in songData, which serves when no song is
  // playing.
  const std::string title = GameManager::Instance() && GameManager::Instance()->GetPlayingSong()
                                ? GameManager::Instance()->GetPlayingSong()->RandomPath
                                : songData.RandomPath;
  const PathData* set = FindPathSet(title);
  NoteList.clear();
  TotalScore = 0;
  noteTimeIndex = 0;
  // Each endless loop adds a tenth: loop 3 asks for 1.3, held between minSpeed and maxSpeed. The
  // music pitch gets the same factor.
  SongSpeed = std::clamp(1.0f + 0.1f * static_cast<float>(endlessLoopCount), minSpeed, maxSpeed);
  if (SoundManager::Instance()) SoundManager::Instance()->SetMusicPitch(SongSpeed);
  NoteMoveSpeed = songData.Speed;
  GlobalColck::SetJudgeOffsetMs(PlaySettings::AudioOffsetMs());
  visualOffsetMs = PlaySettings::VisualOffsetMs();
  flightScale = static_cast<float>(PlaySettings::NoteFlightMs()) / static_cast<float>(PlaySettings::kDefaultNoteFlightMs);
  for (const ShownNote& shown : shown_) {
    if (NoteObject* standIn = shown.standIn.Get()) {
      standIn->gameObject()->SetActive(false);
      standIns_.push_back(shown.standIn);
    }
  }
  shown_.clear();
  shownIndex_ = 0;
  levelError.clear();
  // Checked only after the reset above, so a missing set leaves an empty level rather than the
  // previous run's notes.
  if (!set) {
    levelError = fmt::format("no lane-weight set titled '{}'", ContentLimits::Excerpt(title));
    engine::Log::Error(kTag, levelError);
    return false;
  }
  // Copied, so the draws during the run do not depend on the looked-up set staying in place.
  pathData = *set;
  PathInit();
  OffestInit();
  if (pathList.Empty() || offList.empty()) {
    levelError = fmt::format("lane-weight set '{}' has no moves or no offsets", ContentLimits::Excerpt(title));
    engine::Log::Error(kTag, levelError);
    return false;
  }
  if (!LoadLevel(songData)) {
    levelError = fmt::format("level file '{}' is damaged or unreadable", ContentLimits::Excerpt(GetLvFileName(songData)));
    return false;
  }
  return true;
}

// A levelLoader, when set, replaces the file lookup. Sorting and the log line follow a failed load
// too, covering whatever entries arrived.
bool NoteManager::LoadLevel(const SongData& songData) {
  const std::string name = GetLvFileName(songData);
  auto receiver = [this](const nlohmann::ordered_json& entry) { LoadNoteData(entry); };
  const bool ok = levelLoader ? levelLoader(name, receiver) : LevelFiles::Load(name, receiver);
  PutNotesInTimeOrder();
  engine::Log::Infof(kTag, "level '{}': {} notes, total score {}", name, NoteList.size(), TotalScore);
  return ok;
}

const PathData* NoteManager::FindPathSet(const std::string& title) const {
  if (pathSetLookup) return pathSetLookup(title);
  return DataManager::Instance()->GetPathListByTitle(title);
}

void NoteManager::ClearSceneNote() {
  if (!noteVector) return;
  for (engine::Transform* child : noteVector->children()) engine::Destroy(child->gameObject());
  sceneNotes_.clear();
}

std::string NoteManager::GetLvFileName(const SongData& songData) { return songData.LevelFileName(); }

void NoteManager::LoadNoteData(const nlohmann::ordered_json& entry) {
  NoteList.emplace_back(entry);
  // Saturating: a downloaded file may hold any number of long multi-hit notes.
  TotalScore = static_cast<int>(std::min<int64_t>(INT_MAX, static_cast<int64_t>(TotalScore) + PerfectScoreOf(NoteList.back())));
}

// A multi-hit note is worth its perfect score once per hit: a Length of 3 counts three times, and
// a Length of 0 or less still counts once.
int NoteManager::PerfectScoreOf(const NoteData& note) {
  const int hits = note.Type == NoteType::MoreHit ? std::max(1, note.Length) : 1;
  return GameManager::Perfect[note.Type] * hits;
}

void NoteManager::PathInit(LaneMovePool& list, int w0, int w1, int w2, int w3) {
  // Twice the stay weight, in 64 bits: weights come from downloaded files.
  list.Add(0, static_cast<int>(std::min<int64_t>(2 * static_cast<int64_t>(w0), INT_MAX)));
  // Each distance is entered once to either side, which is why staying, with a single entry, gets
  // its weight doubled. Weights 50, 40, 30, 20 give 100 for staying, 40 for each of +1 and -1, 30
  // for each of +2 and -2, and 20 for each of +3 and -3, 280 in all.
  const int weights[] = {w1, w2, w3};
  for (int k = 1; k <= 3; ++k) {
    list.Add(k, weights[k - 1]);
    list.Add(-k, weights[k - 1]);
  }
}

void NoteManager::PathInit() {
  PathInit(pathList, pathData.Count0Weight, pathData.Count1Weight, pathData.Count2Weight,
           pathData.Count3Weight);
}

int NoteManager::CalcPath(const LaneMovePool& list) { return list.Draw(engine::Random::Get()); }

void NoteManager::OffestInit() { offList = pathData.SingleOffset; }

float NoteManager::CalcOffest(int path) {
  if (offList.empty()) return 0.0f;
  const float item =
      offList[static_cast<size_t>(engine::Random::Get().Range(0, static_cast<int>(offList.size())))];
  const int target = lastNotePath + path;
  if (target < 2) return item;
  if (target >= 4) return -item;
  return engine::Random::Get().Range(0, 2) == 0 ? -item : item;
}

// Redraws until the move ends in lanes 1 to 4, which keeps the relative weights of the allowed
// moves: from lane 1 the steps 0 to 3 remain.
int NoteManager::DrawLaneMove(const LaneMovePool& pool, int fromLane) {
  auto valid = [fromLane](int a) { return fromLane + a >= 1 && fromLane + a <= 4; };
  for (int i = 0; i < kMaxLaneDraws; ++i) {
    const int a = CalcPath(pool);
    if (valid(a)) return a;
  }
  // Drawing from the allowed moves alone settles it when the redraws had no luck. A level may name
  // a lane outside 1 to 4, and from lane 9 no step of up to 3 gets back; the result is then -5,
  // straight to lane 4.
  const LaneMovePool moves = pool.Where(valid);
  if (!moves.Empty()) return CalcPath(moves);
  engine::Log::Warnf(kTag, "lane set offers no move from lane {}; moving back into lanes 1 to 4", fromLane);
  return std::clamp(fromLane, 1, 4) - fromLane;
}

NoteObject* NoteManager::TakeNoteObject() {
  while (!NotePool.empty()) {
    engine::Ref<NoteObject> front = NotePool.front();
    NotePool.pop_front();
    // Handles of destroyed notes are dropped on the way. A reused note is returned as it was
    // parked and is already listed in sceneNotes_, so only a new clone is activated and added
    // below.
    if (front) return front.Get();
  }
  engine::GameObject* clone = engine::Instantiate(note, noteVector);
  clone->SetActive(true);
  NoteObject* created = clone->GetComponent<NoteObject>();
  sceneNotes_.emplace_back(created);
  return created;
}

void NoteManager::CreateNote() {
  lastNote = NoteList[static_cast<size_t>(noteTimeIndex)];
  // Shown already (a longer flight): its lane was drawn then; the stand-in is put away.
  std::optional<float> x;
  while (!shown_.empty() && shown_.front().index <= noteTimeIndex) {
    const ShownNote s = shown_.front();
    shown_.pop_front();
    if (s.index == noteTimeIndex) x = s.x;
    if (NoteObject* standIn = s.standIn.Get()) {
      standIn->gameObject()->SetActive(false);
      standIns_.push_back(s.standIn);
    }
  }
  // A second draw for a note already shown would make it jump to another place at launch and push
  // the lane chain on twice.
  if (!x) x = DrawNoteX(noteTimeIndex);
  NoteObject* obj = TakeNoteObject();
  obj->gameObject()->SetName("Note" + std::to_string(noteTimeIndex + 1));
  engine::Transform& t = obj->gameObject()->transform();
  t.SetLocalPosition({*x, noteInitialPos.y, noteInitialPos.z});
  t.SetLocalScale(glm::vec3(0.2f));
  obj->InitNote(noteTimeIndex, lastNote);
  ++createdNotes;
}

float NoteManager::DrawNoteX(int index) {
  const NoteData& entry = NoteList[static_cast<size_t>(index)];
  int a = DrawLaneMove(pathList, lastNotePath);
  // A lane from the level replaces the drawn move but is turned into a step from the last lane, so
  // the sums below hold for both: lane 3 after lane 1 gives 2.
  if (const std::optional<int> lane = LevelLane(entry, index + 1)) a = *lane - lastNotePath;
  float offset = CalcOffest(a);
  // An offset from the level keeps its own sign, without the inward turn of CalcOffest.
  if (const std::optional<float> given = LevelOffset(entry, index + 1)) offset = *given;
  // If pathWeight is 0.4, a step from lane 1 to lane 3 with offset 0.5 gives 0.4 - 1 + 0.8 + 0.2 =
  // 0.4.
  const float x = pathWeight * static_cast<float>(lastNotePath) - 1.0f + pathWeight * static_cast<float>(a) +
                  pathWeight * offset;
  lastNotePath += a;
  return x;
}

// Lane and offset texts are read only when the note is created; a text that is no number keeps
// the drawn value rather than stopping the run.
std::optional<int> NoteManager::LevelLane(const NoteData& entry, int noteNumber) {
  if (entry.Path.empty() || entry.Path == "0") return std::nullopt;
  try {
    return ContentLimits::Bounded("note lane", TextValue::ToInt(entry.Path), -ContentLimits::kMaxLevelLane,
                                  ContentLimits::kMaxLevelLane);
  } catch (const std::invalid_argument&) {
    engine::Log::Warnf(kTag, "note {}: lane '{}' is no number", noteNumber, ContentLimits::Excerpt(entry.Path));
  }
  return std::nullopt;
}

std::optional<float> NoteManager::LevelOffset(const NoteData& entry, int noteNumber) {
  if (entry.Offset.empty()) return std::nullopt;
  try {
    return ContentLimits::Bounded("note offset", TextValue::ToFloat(entry.Offset), -ContentLimits::kMaxOffset,
                                  ContentLimits::kMaxOffset);
  } catch (const std::invalid_argument&) {
    engine::Log::Warnf(kTag, "note {}: offset '{}' is no number", noteNumber, ContentLimits::Excerpt(entry.Offset));
  }
  return std::nullopt;
}

// The spawner walks the list in order and creates a note only when the one before is due, so a
// note listed before an earlier one would fly late. Such a level is put in time order (stable, so
// notes of one time keep their file order) and said so once.
void NoteManager::PutNotesInTimeOrder() {
  const auto earlier = [](const NoteData& a, const NoteData& b) { return a.Time < b.Time; };
  const auto firstOut = std::is_sorted_until(NoteList.begin(), NoteList.end(), earlier);
  if (firstOut == NoteList.end()) return;
  // Logged before the sort, while firstOut still points at the offending entry. Times 100, 300,
  // 200 report entry 2 at 200 ms, counted from 0.
  engine::Log::Warnf(kTag, "level notes are not in time order (entry {} at {} ms); sorting them",
                     firstOut - NoteList.begin(), firstOut->Time);
  std::stable_sort(NoteList.begin(), NoteList.end(), earlier);
}

void NoteManager::CreateExtraBonus() {
  // The pool and the lane are shared with the delayed calls, which run after this method has
  // returned. Since the coins share one lane value, each steps on from the coin before, starting
  // at lane 2.
  auto pool = std::make_shared<LaneMovePool>();
  PathInit(*pool, 50, 40, 30, 20);
  auto bonusLane = std::make_shared<int>(2);
  // Coin i waits i * 0.2, so the last of the fifteen comes 2.8 after the first.
  for (int i = 0; i < kBonusCoins; ++i) {
    engine::Engine::Get().delays().After(
        i * kBonusSpacing, [this, pool, bonusLane] { CreateBonusCoin(*pool, *bonusLane); },
        engine::Ref<engine::Object>(this));
  }
}

// Leaves lastNotePath and noteTimeIndex alone, so the level's own notes carry on as if no coin had
// come between. Coins are not part of TotalScore, which grows only as level entries are loaded.
void NoteManager::CreateBonusCoin(LaneMovePool& pool, int& bonusLane) {
  const int a = DrawLaneMove(pool, bonusLane);
  NoteObject* obj = TakeNoteObject();
  obj->gameObject()->SetName("Bonus" + std::to_string(noteTimeIndex + 1));
  engine::Transform& t = obj->gameObject()->transform();
  t.SetPosition({pathWeight * static_cast<float>(bonusLane) - 1.0f + pathWeight * static_cast<float>(a),
                 noteInitialPos.y, noteInitialPos.z});
  t.SetLocalScale(glm::vec3(0.2f));
  bonusLane += a;
  obj->InitNote(noteTimeIndex, NoteData(NoteType::Coin));
  ++createdNotes;
}

void NoteManager::NoteTrigger(NoteObject* hit) {
  if (!hit) return;
  if (EffectManager::Instance()) {
    // Asked for before Trigger, so the effect gets the note as it was when hit.
    EffectManager::Instance()->PlayNoteTriggerEffect(hit);
    if (GameManager::Instance() && GameManager::Instance()->run().IsFever)
      EffectManager::Instance()->PlayFeverUIEffect();
  }
  GameManager::VibrateDevice(PlayerLocalData::Vibration());
  hit->Trigger();
  // After the note took the hit, so the last hit of a multi-hit note sounds as the last one.
  if (SoundManager* sound = SoundManager::Instance()) sound->OnNoteHit(hit->Type, hit->Length);
}

// Park a note once per use: there is no check for duplicates, and one parked twice would be handed
// out for two notes at the same time.
void NoteManager::ReturnToPool(NoteObject* parked) { NotePool.emplace_back(parked); }
