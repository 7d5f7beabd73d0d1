#include <gtest/gtest.h>

#include "ui/RunScreensHost.h"

namespace {

// The tests run the game with its screens, as the program does: the run's panels and battle board
// are served for every test (a test that wants none serves nothing for its own span).
class ProcessRunScreens : public ::testing::Environment {
 public:
  void SetUp() override { RunScreensHost::Install(); }
};

const ::testing::Environment* const kRegistered = ::testing::AddGlobalTestEnvironment(new ProcessRunScreens);

}  // namespace
