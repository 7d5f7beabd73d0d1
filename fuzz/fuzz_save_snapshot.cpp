// The save snapshot (Base64 of GZIP of JSON) as a damaged file or a game server could hand it over.
#include <exception>

#include "FuzzEngine.h"
#include "player/SaveData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEngine();
  const std::string text = FuzzText(data, size);
  try {
    (void)SaveData::FromJsonText(SaveData::Unpack(text));
  } catch (const std::exception&) {
  }
  try {
    (void)SaveData::FromJsonText(text);
  } catch (const std::exception&) {
  }
  // Packed and unpacked again, any text comes back byte for byte.
  if (SaveData::Unpack(SaveData::Pack(text)) != text) __builtin_trap();
  return 0;
}
