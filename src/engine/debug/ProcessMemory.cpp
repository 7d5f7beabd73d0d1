#include "engine/debug/ProcessMemory.h"

#include <malloc.h>
#include <unistd.h>

#include <fstream>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEMPOSIGHT_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TEMPOSIGHT_ASAN 1
#endif
#ifdef TEMPOSIGHT_ASAN
#include <cstddef>
// The sanitizer runtime's allocator statistics (its sanitizer/allocator_interface.h is not
// shipped with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
extern "C" size_t __sanitizer_get_heap_size();
#endif

namespace engine {

ProcessMemory ProcessMemory::Read() {
  ProcessMemory memory;
#ifdef TEMPOSIGHT_ASAN
  // AddressSanitizer brings its own allocator, which the C library's figures know nothing of.
  memory.allocatedBytes = static_cast<int64_t>(__sanitizer_get_heap_size());
  memory.heapInUseBytes = static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  memory.allocatedBytes = static_cast<int64_t>(info.arena + info.hblkhd);
  memory.heapInUseBytes = static_cast<int64_t>(info.uordblks + info.hblkhd);
#endif
  // statm: total and resident pages.
  std::ifstream statm("/proc/self/statm");
  int64_t totalPages = 0, residentPages = 0;
  if (statm >> totalPages >> residentPages) memory.residentBytes = residentPages * sysconf(_SC_PAGESIZE);
  return memory;
}

}  // namespace engine
