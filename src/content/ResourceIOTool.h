#pragma once
#include <string>

namespace VorniskTools {

// Whole text files in UTF-8.
class ResourceIOTool {
 public:
  // The file's text; a missing file logs "path dont exists ! : <path>" and gives the empty text.
  static std::string ReadStringByFile(const std::string& path);
  // Creates the folder when missing and replaces the file atomically (write, flush, rename), so a
  // crash never leaves half a file. A failure is logged ("File Create Fail! \n..."), not raised.
  // Returns whether the file was written.
  static bool WriteStringByFile(const std::string& path, const std::string& content);
};

}  // namespace VorniskTools
