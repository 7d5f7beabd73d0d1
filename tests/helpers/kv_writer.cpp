// Writes <prefix>k<i> = i into the key-value store at argv[1] for i = 0, 1, 2, ... and prints each
// i once its write has returned. The test kills this process mid-loop.
#include <cstdio>
#include <string>

#include "engine/io/KeyValueStore.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kv_writer <store file> [count] [key prefix]\n");
    return 2;
  }
  const long count = argc > 2 ? std::stol(argv[2]) : 100000000L;
  const std::string prefix = argc > 3 ? argv[3] : "";
  auto store = engine::KeyValueStore::Open(argv[1]);
  for (long i = 0; i < count; ++i) {
    const std::string key = prefix + "k" + std::to_string(i);
    // Alternate the kinds so every kind of write is covered.
    switch (i % 3) {
      case 0:
        store->SetInt(key, static_cast<int>(i));
        break;
      case 1:
        store->SetFloat(key, static_cast<float>(i));
        break;
      default:
        store->SetString(key, std::to_string(i));
        break;
    }
    std::printf("%ld\n", i);
    std::fflush(stdout);
  }
  return 0;
}
