#include "meta/RealBoards.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "content/GameConfig.h"
#include "content/JsonText.h"
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/io/Log.h"
#include "engine/time/Time.h"
#include "gameplay/ReplayData.h"
#include "player/FBManager.h"
#include "player/HttpSever.h"
#include "player/PlayerLocalData.h"

namespace {
constexpr const char* kTag = "RealBoards";
// A server's name is shown in a row; a longer one is cut.
constexpr size_t kLongestName = 64;

engine::Ref<RealBoards>& CurrentInstance() {
  static engine::Ref<RealBoards> instance;
  return instance;
}

using Value = VorniskTools::JsonText::Value;

// The answer's "data" object, or null when the body is not an envelope that holds one.
Value DataOf(const std::string& body) {
  try {
    Value root = VorniskTools::JsonText::Parse(body);
    if (root.is_object() && root.contains("data") && root["data"].is_object()) return root["data"];
  } catch (const std::exception&) {
  }
  return nullptr;
}

std::string MessageOf(const std::string& body) {
  try {
    const Value root = VorniskTools::JsonText::Parse(body);
    if (root.is_object() && root.contains("head") && root["head"].is_object()) {
      const Value& head = root["head"];
      if (head.contains("msg") && head["msg"].is_string()) return head["msg"].get<std::string>();
    }
  } catch (const std::exception&) {
  }
  return "";
}

std::optional<int> IntOf(const Value& object, const char* member) {
  if (!object.is_object() || !object.contains(member)) return std::nullopt;
  const Value& v = object[member];
  if (!v.is_number_integer()) return std::nullopt;
  const auto n = v.get<int64_t>();
  if (n < 0 || n > 2'000'000'000) return std::nullopt;
  return static_cast<int>(n);
}

std::string TextOf(const Value& object, const char* member) {
  if (!object.is_object() || !object.contains(member)) return "";
  const std::optional<std::string> text = VorniskTools::JsonText::ValueText(object[member]);
  return text ? *text : "";
}

// The longest prefix of at most `most` bytes that does not end inside a UTF-8 character.
size_t CutAtCharacter(const std::string& text, size_t most) {
  size_t end = std::min(most, text.size());
  while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

std::string CurrentUserId() { return PlayerLocalData::GetUserId(); }

// The game points the song record's addresses (music, cover) at its own content server; the
// server checks the record against its catalogue as the catalogue writes it. The addresses play
// no part in a run, so they go back to the catalogue's.
ReplayData WithCatalogueAddresses(ReplayData replay) {
  const std::string base = GameConfig::contentBaseUrl();
  const std::string_view builtIn = GameConfig::kDefaultContentUrl;
  if (base == builtIn || !replay.songRecord.is_array()) return replay;
  for (auto& field : replay.songRecord) {
    if (!field.is_string()) continue;
    const std::string text = field.get<std::string>();
    // The base and then a path: "/music/...".
    if (text.size() <= base.size() || text.compare(0, base.size(), base) != 0 || text[base.size()] != '/') continue;
    std::string address(builtIn);
    address.append(text, base.size(), std::string::npos);
    field = address;
  }
  return replay;
}
}  // namespace

RealBoards* RealBoards::Instance() {
  if (RealBoards* current = CurrentInstance().Get()) return current;
  engine::World& world = engine::Engine::Get().world();
  engine::GameObject* object = world.CreateObject("RealBoards", world.persistentScene());
  return object->AddComponent<RealBoards>();
}

bool RealBoards::HasInstance() { return CurrentInstance().Get() != nullptr; }

bool RealBoards::SignedIn() {
  VorniskTools::FBManager* login = VorniskTools::FBManager::GetInstance();
  return login && login->IsLoggedIn() && !CurrentUserId().empty();
}

void RealBoards::Awake() {
  CurrentInstance() = engine::Ref<RealBoards>(this);
  pending_ = std::make_unique<PendingScores>(GameConfig::persistentDataPath() + kFolder);
  pending_->Load();
  // What an earlier start could not send goes at this one.
  sendWanted_ = true;
}

void RealBoards::OnDestroy() {
  if (CurrentInstance().Is(this)) CurrentInstance() = nullptr;
}

void RealBoards::Update() {
  if (!sendWanted_ || sending_ || WaitingCount() == 0) return;
  // Whether the player can send now is read from the profile: not every frame.
  const double now = engine::Time::Get().unscaledTime();
  if (now < nextSendCheck_) return;
  nextSendCheck_ = now + kSendCheckSeconds;
  if (CanSend()) SendNext();
}

bool RealBoards::CanSend() const {
  return SignedIn() && HttpSever::HasInstance() && HttpSever::Instance()->HasSessionToken();
}

bool RealBoards::Busy() const {
  return sending_ || !fetching_.empty() || (sendWanted_ && CanSend() && NextToSend() != nullptr);
}

void RealBoards::RunRecorded(const ReplayData& replay) {
  VorniskTools::FBManager* login = VorniskTools::FBManager::GetInstance();
  if (!login || !login->IsLoggedIn() || replay.score <= 0) return;
  const std::string userId = CurrentUserId();
  // The server keeps a player's best only: a score under the verified best would change nothing.
  if (const RankManager::RealBoard* board =
          RankManager::HasInstance() ? RankManager::Instance()->RealBoardOf(replay.levelId) : nullptr;
      board && board->myScore && *board->myScore >= replay.score && !userId.empty()) {
    engine::Log::Infof(kTag, "level {}: score {} under the verified best {}; not sent", replay.levelId, replay.score,
                       *board->myScore);
    return;
  }
  PendingScore entry;
  entry.userId = userId;
  entry.levelId = replay.levelId;
  entry.score = replay.score;
  entry.replay = WithCatalogueAddresses(replay).ToText();
  pending_->Add(std::move(entry));
  sendWanted_ = true;
  nextSendCheck_ = 0.0;
  sentThisRound_.clear();
}

const PendingScore* RealBoards::NextToSend() const {
  if (!pending_) return nullptr;
  const std::string userId = CurrentUserId();
  for (const PendingScore& entry : pending_->entries()) {
    if (sentThisRound_.count(entry.fileName)) continue;
    // Another account's scores wait for it.
    if (!entry.userId.empty() && entry.userId != userId) continue;
    return &entry;
  }
  return nullptr;
}

void RealBoards::SendNext() {
  const PendingScore* entry = NextToSend();
  if (!entry) {
    sendWanted_ = false;
    sentThisRound_.clear();
    return;
  }
  const std::string userId = CurrentUserId();
  const std::string fileName = entry->fileName;
  if (entry->userId.empty()) pending_->AdoptUser(fileName, userId);
  sentThisRound_.insert(fileName);
  sending_ = true;
  const int levelId = entry->levelId;
  engine::Log::Infof(kTag, "level {}: score {} sent with its replay ({} bytes)", levelId, entry->score, entry->replay.size());
  const engine::Ref<RealBoards> self(this);
  HttpSever::Instance()->SubmitScore(userId, levelId, entry->score, entry->replay,
                                     [self, fileName, levelId](int status, const std::string& body) {
                                       if (RealBoards* alive = self.Get()) alive->OnSubmitted(fileName, levelId, status, body);
                                     });
}

void RealBoards::OnSubmitted(const std::string& fileName, int levelId, int status, const std::string& body) {
  sending_ = false;
  if (status == 200 && DataOf(body).is_object()) {
    ++accepted;
    lastOutcome = "accepted";
    const Value data = DataOf(body);
    engine::Log::Infof(kTag, "level {}: score {} verified (best {}, place {})", levelId, TextOf(data, "score"),
                       TextOf(data, "best"), TextOf(data, "place"));
    pending_->Remove(fileName);
    // The board shows the new best once the server is asked again.
    fetchedAt_.erase(levelId);
    if (fetching_.count(levelId)) {
      stale_.insert(levelId);
    } else {
      Fetch(levelId);
    }
    return;
  }
  // No answer, a busy or failing server, or a session it no longer knows: the score waits for the
  // next start or run, a bounded number of times.
  if (status == 0 || status == 401 || status == 429 || status >= 500 || status == 200) {
    lastOutcome = "failed";
    engine::Log::Warnf(kTag, "level {}: score not sent (HTTP {} {}); kept for later", levelId, status, MessageOf(body));
    pending_->CountFailure(fileName);
    sendWanted_ = false;
    sentThisRound_.clear();
    return;
  }
  // The server read it and said no (a replay that does not prove the score, another player's
  // session, a level it does not know): sending it again would be refused again.
  ++refused;
  lastOutcome = "refused";
  lastRefusal = MessageOf(body);
  engine::Log::Errorf(kTag, "level {}: score refused by the server (HTTP {}): {}", levelId, status, lastRefusal);
  pending_->Remove(fileName);
}

void RealBoards::Want(int levelId) {
  if (!SignedIn() || fetching_.count(levelId)) return;
  const auto it = fetchedAt_.find(levelId);
  const double now = engine::Time::Get().unscaledTime();
  if (it != fetchedAt_.end() && now - it->second < kFreshSeconds) return;
  Fetch(levelId);
}

void RealBoards::Fetch(int levelId) {
  if (!SignedIn()) return;
  fetching_.insert(levelId);
  const engine::Ref<RealBoards> self(this);
  HttpSever::Instance()->GetBoard(levelId, "", kTopSpan, [self, levelId](bool ok, const std::string& body) {
    if (RealBoards* alive = self.Get()) alive->OnTop(levelId, ok, body);
  });
}

void RealBoards::OnTop(int levelId, bool ok, const std::string& body) {
  const Value data = ok ? DataOf(body) : Value();
  const std::optional<int> total = IntOf(data, "total");
  if (!total || !data.contains("rows") || !data["rows"].is_array()) {
    if (ok) engine::Log::Warnf(kTag, "level {}: the server's board does not read; the generated one stays", levelId);
    Fetched(levelId);
    return;
  }
  RankManager::RealBoard board;
  board.levelId = levelId;
  board.total = *total;
  const std::string me = CurrentUserId();
  const Value& rows = data["rows"];
  const size_t most = static_cast<size_t>(2 * kTopSpan + 1);
  for (size_t i = 0; i < rows.size() && i < most; ++i) {
    const Value& row = rows[i];
    const std::optional<int> score = IntOf(row, "score");
    const std::optional<int> place = IntOf(row, "place");
    const std::string id = TextOf(row, "user_id");
    if (!score || !place || id.empty()) continue;
    if (id == me) {
      board.myScore = score;
      board.myPlace = place;
      continue;
    }
    auto entry = std::make_shared<RankData>();
    entry->Person.avatar = "1";
    std::string name = TextOf(row, "user_name");
    if (name.size() > kLongestName) name.resize(CutAtCharacter(name, kLongestName));
    entry->Person.name = name;
    entry->Person.userId = id;
    entry->score = *score;
    entry->real = true;
    board.rows.push_back(std::move(entry));
  }
  // The player further down than the top rows: its own place is asked for.
  if (!board.myPlace && static_cast<size_t>(board.total) > board.rows.size() && !me.empty()) {
    const engine::Ref<RealBoards> self(this);
    HttpSever::Instance()->GetBoard(levelId, me, 0, [self, board = std::move(board)](bool okMine, const std::string& mine) {
      if (RealBoards* alive = self.Get()) alive->OnMine(board, okMine, mine);
    });
    return;
  }
  RankManager::Instance()->ApplyRealBoard(std::move(board));
  Fetched(levelId);
}

void RealBoards::OnMine(RankManager::RealBoard board, bool ok, const std::string& body) {
  const Value data = ok ? DataOf(body) : Value();
  const std::optional<int> place = IntOf(data, "place");
  if (place && data.contains("rows") && data["rows"].is_array()) {
    for (const Value& row : data["rows"]) {
      if (TextOf(row, "user_id") != CurrentUserId()) continue;
      board.myPlace = place;
      board.myScore = IntOf(row, "score");
    }
  }
  const int levelId = board.levelId;
  RankManager::Instance()->ApplyRealBoard(std::move(board));
  Fetched(levelId);
}

void RealBoards::Fetched(int levelId) {
  fetching_.erase(levelId);
  fetchedAt_[levelId] = engine::Time::Get().unscaledTime();
  if (stale_.erase(levelId)) Fetch(levelId);
}
