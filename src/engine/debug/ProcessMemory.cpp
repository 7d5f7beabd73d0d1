#include "engine/debug/ProcessMemory.h"

#include <malloc.h>
#include <unistd.h>

#include <fstream>

namespace engine {

ProcessMemory ProcessMemory::Read() {
  ProcessMemory memory;
  const struct mallinfo2 info = mallinfo2();
  memory.allocatedBytes = static_cast<int64_t>(info.arena + info.hblkhd);
  memory.heapInUseBytes = static_cast<int64_t>(info.uordblks + info.hblkhd);
  // statm: total and resident pages.
  std::ifstream statm("/proc/self/statm");
  int64_t totalPages = 0, residentPages = 0;
  if (statm >> totalPages >> residentPages) memory.residentBytes = residentPages * sysconf(_SC_PAGESIZE);
  return memory;
}

}  // namespace engine
