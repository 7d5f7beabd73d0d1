#pragma once
#include <string>

namespace engine {

// Holds what is written to the process's standard error while it lives (the C libraries under the
// audio output print their own error lines there). Text() gives it back once capture has ended.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Ends the capture (standard error goes back where it was) and returns what was written.
  std::string Finish();

 private:
  int saved_ = -1;
  int file_ = -1;
  bool finished_ = false;
};

}  // namespace engine
