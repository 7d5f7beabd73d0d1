#include "app/GameVersion.h"

namespace app {
const char* GameVersion() { return "0.1.0"; }
}  // namespace app
