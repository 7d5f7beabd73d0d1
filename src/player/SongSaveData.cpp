/*
 * Converts one level's progress to and from its JSON entry in the snapshot. Reading checks types
 * and ranges and throws on the first bad member, so a caller never receives a half-filled entry.
 */
#include "player/SongSaveData.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

using Value = VorniskTools::JsonText::Value;

// Both bounds are inclusive and must lie within int, because the final cast relies on them.
// Comparing in 64 bits lets an oversized number be refused before it is narrowed.
int ReadInt(const Value& object, const char* member, int64_t low, int64_t high) {
  const auto it = object.find(member);
  if (it == object.end() || !it->is_number_integer())
    throw std::runtime_error(std::string("songList entry: ") + member + " is not an integer");
  const auto value = it->get<int64_t>();
  if (value < low || value > high) throw std::runtime_error(std::string("songList entry: ") + member + " is out of range");
  return static_cast<int>(value);
}

}  // namespace

Value SongSaveData::ToJson() const {
  Value out = Value::object();
  out["id"] = id;
  out["star"] = star;
  out["score"] = score;
  out["unlock"] = unlock;
  out["fav"] = fav;
  return out;
}

SongSaveData SongSaveData::FromJson(const Value& value) {
  if (!value.is_object()) throw std::runtime_error("songList entry is not an object");
  SongSaveData entry;
  entry.id = ReadInt(value, "id", INT32_MIN, INT32_MAX);
  // Three star notes per level at most.
  entry.star = ReadInt(value, "star", 0, 3);
  entry.score = ReadInt(value, "score", 0, INT32_MAX);
  // Unlike the numbers, fav may be absent and then counts as false; when present it must be a
  // boolean, so 1 is refused.
  const auto fav = value.find("fav");
  if (fav != value.end() && !fav->is_boolean()) throw std::runtime_error("songList entry: fav is not a boolean");
  entry.fav = fav != value.end() && fav->get<bool>();
  return entry;
}
