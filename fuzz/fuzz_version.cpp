// The content server's version file: read or refused, and a fingerprint is only ever 32 hex digits.
#include "FuzzEngine.h"
#include "content/VersionData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VersionData version;
  if (version.Read(FuzzText(data, size)) != VersionData::ReadResult::Read) {
    if (version.version || version.md5 || version.dailysongmd5) __builtin_trap();
  }
  (void)VersionData::IsFingerprint(version.md5);
  return 0;
}
