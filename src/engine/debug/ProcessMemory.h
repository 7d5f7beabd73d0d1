#pragma once
#include <cstdint>

namespace engine {

// The process's own memory counters.
struct ProcessMemory {
  int64_t allocatedBytes = 0;  // taken from the system by the allocator (heap arenas and mappings)
  int64_t heapInUseBytes = 0;  // of that, in live allocations
  int64_t residentBytes = 0;   // pages of the process in memory

  static ProcessMemory Read();
};

}  // namespace engine
