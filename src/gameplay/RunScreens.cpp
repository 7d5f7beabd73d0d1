#include "gameplay/RunScreens.h"

namespace {
RunScreens*& Served() {
  static RunScreens* served = nullptr;
  return served;
}
}  // namespace

void RunScreens::Serve(RunScreens* screens) { Served() = screens; }

RunScreens* RunScreens::Serving() { return Served(); }
