#pragma once
#include <optional>
#include <string>
#include <vector>

#include "content/JsonText.h"
#include "player/PersonData.h"
#include "player/SaveLedger.h"
#include "player/SongSaveData.h"

// The snapshot of the player's progress kept in the save file and on the game server. Its packed
// form is Base64 of GZIP of the JSON text.
class SaveData {
 public:
  bool isUpdate = false;
  int version = 0;
  PersonData person;
  std::vector<int> themeList;
  std::vector<SongSaveData> songList;
  // Per-device counts; a copy written before the ledger has none (LedgerOrLegacy reads it).
  std::optional<SaveLedger> ledger;

  // The ledger, or for a copy without one its coins at its version as the base.
  SaveLedger LedgerOrLegacy() const;

  VorniskTools::JsonText::Value ToJson() const;
  std::string ToJsonText() const;
  // Reads a whole snapshot or nothing: throws std::runtime_error for text that is not JSON, a
  // missing or mistyped member, or a value out of range.
  static SaveData FromJson(const VorniskTools::JsonText::Value& value);
  static SaveData FromJsonText(const std::string& text);

  // Base64 of GZIP of the text, and back; Unpack throws for any step that fails.
  static std::string Pack(const std::string& jsonText);
  static std::string Unpack(const std::string& packed);
};
