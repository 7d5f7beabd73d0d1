/*
 * Merges, totals and serialises counts kept per device. Merge takes the larger of two counts and
 * does not add them, so merging the same copy again changes nothing. Sum and Coins derive totals
 * from the counts on each call; no total is stored. FromJson admits counts from 0 to kMaxCount,
 * the range Sum needs to add without overflow.
 */
#include "player/SaveLedger.h"

#include <algorithm>
#include <stdexcept>

namespace {

using Value = VorniskTools::JsonText::Value;

int64_t ReadCount(const Value& value, const std::string& what) {
  if (!value.is_number_integer()) throw std::runtime_error("ledger: " + what + " is not an integer");
  // The cap is applied while the value is still unsigned, because a cast of one beyond int64_t
  // could turn it negative. Such a value reads as kMaxCount; a negative one throws below.
  const int64_t count = value.is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(value.get<uint64_t>(), SaveLedger::kMaxCount))
                                                   : value.get<int64_t>();
  if (count < 0 || count > SaveLedger::kMaxCount) throw std::runtime_error("ledger: " + what + " is out of range");
  return count;
}

}  // namespace

SaveLedger SaveLedger::Legacy(int coin, int version) {
  SaveLedger ledger;
  ledger.base = Base{coin, version};
  return ledger;
}

SaveLedger::Base SaveLedger::LaterBase(const Base& a, const Base& b) {
  if (a.version != b.version) return a.version > b.version ? a : b;
  // At equal versions the larger coin count decides, so the result does not depend on the order of
  // the arguments.
  return a.coin >= b.coin ? a : b;
}

SaveLedger SaveLedger::Merge(const SaveLedger& a, const SaveLedger& b) {
  SaveLedger merged = a;
  if (b.base) merged.base = a.base ? LaterBase(*a.base, *b.base) : *b.base;
  for (const auto& [device, counts] : b.devices) {
    Counts& into = merged.devices[device];
    // A counter missing in merged starts at 0 through operator[] and so takes b's count. With 30
    // in a and 50 in b the result is 50, not 80: both are readings of one growing count.
    for (const auto& [counter, count] : counts) into[counter] = std::max(into[counter], count);
  }
  return merged;
}

int64_t SaveLedger::Sum(const std::string& counter) const {
  int64_t sum = 0;
  for (const auto& [device, counts] : devices) {
    const auto it = counts.find(counter);
    // With both operands at most kMaxCount the addition stays below 2^54, so it is capped before
    // it can overflow.
    if (it != counts.end()) sum = std::min(sum + it->second, kMaxCount);
  }
  return sum;
}

// A base of 100, 60 coins in and 50 out over the devices give 110.
int64_t SaveLedger::Coins() const { return (base ? base->coin : 0) + Sum(kCoinIn) - Sum(kCoinOut); }

Value SaveLedger::ToJson() const {
  Value out = Value::object();
  out["base"] = base ? Value{{"coin", base->coin}, {"version", base->version}} : Value(nullptr);
  Value list = Value::object();
  for (const auto& [device, counts] : devices) {
    Value entry = Value::object();
    for (const auto& [counter, count] : counts) entry[counter] = count;
    list[device] = std::move(entry);
  }
  out["devices"] = std::move(list);
  return out;
}

SaveLedger SaveLedger::FromJson(const Value& value) {
  if (!value.is_object()) throw std::runtime_error("ledger is not an object");
  SaveLedger ledger;
  const auto base = value.find("base");
  if (base != value.end() && !base->is_null()) {
    if (!base->is_object() || !base->contains("coin") || !base->contains("version"))
      throw std::runtime_error("ledger: base is not {coin, version}");
    const int64_t version = ReadCount((*base)["version"], "base.version");
    if (version > INT32_MAX) throw std::runtime_error("ledger: base.version is out of range");
    ledger.base = Base{ReadCount((*base)["coin"], "base.coin"), static_cast<int>(version)};
  }
  const auto devices = value.find("devices");
  if (devices == value.end()) return ledger;
  if (!devices->is_object()) throw std::runtime_error("ledger: devices is not an object");
  for (auto it = devices->begin(); it != devices->end(); ++it) {
    if (it.key().empty()) throw std::runtime_error("ledger: a device without an id");
    if (!it.value().is_object()) throw std::runtime_error("ledger: device " + it.key() + " is not an object");
    Counts& counts = ledger.devices[it.key()];
    // Counter names are not checked, so a counter unknown here survives reading and writing.
    for (auto c = it.value().begin(); c != it.value().end(); ++c) counts[c.key()] = ReadCount(c.value(), c.key());
  }
  return ledger;
}
