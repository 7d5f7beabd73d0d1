#pragma once

namespace app {
// The version text shown in logs and the title screen, and carried by every replay.
const char* GameVersion();
}  // namespace app
