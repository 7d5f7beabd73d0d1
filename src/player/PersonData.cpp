/*
 * Converts a person to a JSON object and back under the same member names. Reading is lenient
 * about texts, which may be absent or null, and strict about counts, which must be present; the
 * caller gets a complete person or an exception, not a half-filled one.
 */
#include "player/PersonData.h"

#include <cstdint>
#include <stdexcept>

namespace {

using Value = VorniskTools::JsonText::Value;

Value OptionalText(const std::optional<std::string>& text) { return text ? Value(*text) : Value(nullptr); }

std::optional<std::string> ReadOptionalText(const Value& object, const char* member) {
  const auto it = object.find(member);
  // Absent and null both read as not set, so the null that OptionalText writes comes back as an
  // empty optional.
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw std::runtime_error(std::string("person.") + member + " is not a text");
  return it->get<std::string>();
}

int ReadCount(const Value& object, const char* member) {
  const auto it = object.find(member);
  if (it == object.end() || !it->is_number_integer()) throw std::runtime_error(std::string("person.") + member + " is not an integer");
  const auto value = it->get<int64_t>();
  // Checked in 64 bits before narrowing, so 2147483648 is refused instead of being cut down to a
  // wrong int.
  if (value < 0 || value > INT32_MAX) throw std::runtime_error(std::string("person.") + member + " is out of range");
  return static_cast<int>(value);
}

}  // namespace

Value PersonData::ToJson() const {
  Value out = Value::object();
  out["name"] = OptionalText(name);
  out["avatar"] = OptionalText(avatar);
  out["userId"] = OptionalText(userId);
  out["openId"] = OptionalText(openId);
  out["coin"] = coin;
  out["star"] = star;
  return out;
}

PersonData PersonData::FromJson(const Value& value) {
  if (!value.is_object()) throw std::runtime_error("person is not an object");
  PersonData person;
  person.name = ReadOptionalText(value, "name");
  person.avatar = ReadOptionalText(value, "avatar");
  person.userId = ReadOptionalText(value, "userId");
  person.openId = ReadOptionalText(value, "openId");
  person.coin = ReadCount(value, "coin");
  person.star = ReadCount(value, "star");
  return person;
}
