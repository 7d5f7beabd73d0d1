// Answers of the game server: the status check and the person records they carry.
#include <exception>

#include "FuzzEngine.h"
#include "content/JsonText.h"
#include "player/HttpSever.h"
#include "player/PersonData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEngine();
  const std::string text = FuzzText(data, size);
  (void)HttpSever::CheckDataCode(text);
  try {
    (void)PersonData::FromJson(VorniskTools::JsonText::Parse(text));
  } catch (const std::exception&) {
  }
  return 0;
}
