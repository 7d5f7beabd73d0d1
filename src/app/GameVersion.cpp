// The version text shown in logs and the title screen.
namespace app {
const char* GameVersion() { return "0.1.0"; }
}  // namespace app
