#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "engine/io/StderrCapture.h"

TEST(StderrCaptureTest, HoldsWhatALibraryPrintsAndGivesStandardErrorBack) {
  const int before = dup(STDERR_FILENO);
  std::string text;
  {
    engine::StderrCapture capture;
    std::fprintf(stderr, "ALSA lib pcm.c: Unknown PCM default\n");
    ::write(STDERR_FILENO, "AL lib: (EE) no device\n", 23);
    text = capture.Finish();
    EXPECT_EQ(capture.Finish(), "");  // once only
  }
  EXPECT_EQ(text, "ALSA lib pcm.c: Unknown PCM default\nAL lib: (EE) no device\n");
  // Standard error is the same file again: writing to it is no longer captured by anyone.
  testing::internal::CaptureStderr();
  std::fprintf(stderr, "after\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "after\n");
  close(before);
}
