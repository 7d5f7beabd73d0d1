/*
 * Converts a progress snapshot between three forms: the object in memory, its JSON text, and the
 * packed text. Writing runs ToJson, ToJsonText, Pack; reading runs Unpack, FromJsonText, FromJson.
 * FromJson fills a local object and returns it after the last check, so a caller gets either a
 * complete snapshot or an exception.
 */
#include "player/SaveData.h"

#include <cstdint>
#include <stdexcept>

#include "content/ZipUtils.h"

namespace {
using Value = VorniskTools::JsonText::Value;

// The result is a reference into object, which must outlive it. The optional ledger is looked up
// with find instead, as its absence is not an error.
const Value& Member(const Value& object, const char* member) {
  const auto it = object.find(member);
  if (it == object.end()) throw std::runtime_error(std::string("snapshot has no ") + member);
  return *it;
}
}  // namespace

Value SaveData::ToJson() const {
  Value out = Value::object();
  out["isUpdate"] = false;
  out["version"] = version;
  out["person"] = person.ToJson();
  Value themes = Value::array();
  for (int id : themeList) themes.push_back(id);
  out["themeList"] = std::move(themes);
  Value songs = Value::array();
  for (const SongSaveData& entry : songList) songs.push_back(entry.ToJson());
  out["songList"] = std::move(songs);
  if (ledger) out["ledger"] = ledger->ToJson();
  return out;
}

// A copy with 120 coins at version 7 and no ledger gives the base {120, 7} and no devices, so its
// Coins() is 120.
SaveLedger SaveData::LedgerOrLegacy() const { return ledger ? *ledger : SaveLedger::Legacy(person.coin, version); }

std::string SaveData::ToJsonText() const { return ToJson().dump(); }

SaveData SaveData::FromJson(const Value& value) {
  if (!value.is_object()) throw std::runtime_error("snapshot is not a JSON object");
  SaveData data;
  const Value& version = Member(value, "version");
  if (!version.is_number_integer() || version.get<int64_t>() < 0 || version.get<int64_t>() > INT32_MAX)
    throw std::runtime_error("snapshot version is not a non-negative integer");
  data.version = version.get<int>();
  data.person = PersonData::FromJson(Member(value, "person"));
  const Value& themes = Member(value, "themeList");
  if (!themes.is_array()) throw std::runtime_error("themeList is not an array");
  for (const Value& id : themes) {
    if (!id.is_number_integer()) throw std::runtime_error("themeList holds a non-integer");
    // Held as 64 bits so that the range check sees the value before it is narrowed: 2147483648 is
    // rejected instead of wrapping to a negative id.
    const auto themeId = id.get<int64_t>();
    if (themeId < INT32_MIN || themeId > INT32_MAX) throw std::runtime_error("themeList id out of range");
    data.themeList.push_back(static_cast<int>(themeId));
  }
  const Value& songs = Member(value, "songList");
  if (!songs.is_array()) throw std::runtime_error("songList is not an array");
  for (const Value& entry : songs) data.songList.push_back(SongSaveData::FromJson(entry));
  const auto ledger = value.find("ledger");
  if (ledger != value.end() && !ledger->is_null()) data.ledger = SaveLedger::FromJson(*ledger);
  return data;
}

SaveData SaveData::FromJsonText(const std::string& text) { return FromJson(VorniskTools::JsonText::Parse(text)); }

std::string SaveData::Pack(const std::string& jsonText) { return VorniskTools::ZipUtils::CompressString(jsonText); }

std::string SaveData::Unpack(const std::string& packed) { return VorniskTools::ZipUtils::DecompressString(packed); }
