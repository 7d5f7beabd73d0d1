/*
 * Turns a state into fixed text for log lines; a value outside the named ones gives a question
 * mark.
 */
#include "content/DownloadMacState.h"

const char* DownloadMacStateName(DownloadMacState state) {
  switch (state) {
    case DownloadMacState::None: return "None";
    case DownloadMacState::ResetSize: return "ResetSize";
    case DownloadMacState::Download: return "Download";
    case DownloadMacState::Md5: return "Md5";
    case DownloadMacState::Complete: return "Complete";
    case DownloadMacState::Error: return "Error";
  }
  return "?";
}
