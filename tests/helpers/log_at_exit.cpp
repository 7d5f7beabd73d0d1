// Logs from a static's destructor, which runs after the logger's own statics would have gone.
#include <cstdio>

#include "engine/io/Log.h"

namespace {
struct LogsWhileExiting {
  ~LogsWhileExiting() { engine::Log::Warn("Exit", "still logging while the process exits"); }
};
}  // namespace

int main() {
  // Made before the logger's first use, so it is destroyed after it.
  static LogsWhileExiting late;
  engine::Log::Info("Exit", "first line");
  return 0;
}
