#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "content/JsonText.h"

// Counts that only grow, kept per device in the save snapshot: what each device added to and took
// from the coins, and the battles it played and won. Two copies merge by keeping each device's
// larger counts, so a copy that missed an upload still gets every count back from the device that
// made it. The coins are the base plus every device's coins in minus its coins out.
class SaveLedger {
 public:
  using Counts = std::map<std::string, int64_t>;

  static constexpr const char* kCoinIn = "coinIn";
  static constexpr const char* kCoinOut = "coinOut";
  static constexpr const char* kBattles = "battles";
  static constexpr const char* kBattleWins = "battleWins";

  // The coins of a copy from before the ledger, and that copy's version: the start of the count.
  struct Base {
    int64_t coin = 0;
    int version = 0;
    bool operator==(const Base&) const = default;
  };

  std::optional<Base> base;
  std::map<std::string, Counts> devices;

  bool operator==(const SaveLedger&) const = default;

  // The ledger of a copy written without one: its coins at its version, no device counts.
  static SaveLedger Legacy(int coin, int version);
  // Each device's larger count per counter (counters one side does not know are kept); of two
  // bases the one of the later version, a base before none.
  static SaveLedger Merge(const SaveLedger& a, const SaveLedger& b);
  static Base LaterBase(const Base& a, const Base& b);

  int64_t Sum(const std::string& counter) const;
  // The base's coins plus every device's coins in minus its coins out; may be negative when two
  // devices spent the same coins.
  int64_t Coins() const;

  VorniskTools::JsonText::Value ToJson() const;
  // Throws std::runtime_error for a mistyped member, a negative count or an empty device id.
  static SaveLedger FromJson(const VorniskTools::JsonText::Value& value);

  // Largest count kept: exact in every JSON reader.
  static constexpr int64_t kMaxCount = (int64_t{1} << 53) - 1;
};
