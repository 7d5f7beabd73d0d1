/*
 * Redirects the standard error descriptor into an unlinked temporary file and reads it back when
 * the capture finishes. If the setup fails, standard error stays where it was and Finish returns
 * an empty string.
 */
#include "engine/io/StderrCapture.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace engine {

namespace {
// Enough for any library's start-up chatter; the rest is dropped.
constexpr size_t kMaxCaptured = 64 * 1024;
}

StderrCapture::StderrCapture() {
  std::fflush(stderr);
  char name[] = "/tmp/temposight-stderr-XXXXXX";
  file_ = mkstemp(name);
  if (file_ < 0) return;
  unlink(name);
  saved_ = dup(STDERR_FILENO);
  if (saved_ < 0 || dup2(file_, STDERR_FILENO) < 0) {
    if (saved_ >= 0) close(saved_);
    saved_ = -1;
  }
}

StderrCapture::~StderrCapture() { Finish(); }

std::string StderrCapture::Finish() {
  if (finished_) return {};
  finished_ = true;
  std::fflush(stderr);
  if (saved_ >= 0) {
    // Restored before the rewind below: both descriptors share one file offset, so later writes
    // would move the read position.
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  std::string text;
  if (file_ >= 0) {
    lseek(file_, 0, SEEK_SET);
    char buffer[4096];
    ssize_t n;
    while (text.size() < kMaxCaptured && (n = read(file_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(file_);
  }
  return text;
}

}  // namespace engine
