// temposight_icongen OUT_DIR NAME SIZE...: writes OUT_DIR/SIZExSIZE/NAME.png for each size.
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "IconPainter.h"

// Sizes are handled in the order given; the first failure ends the run and leaves the earlier
// icons on disk.
int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: temposight_icongen OUT_DIR NAME SIZE...\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const std::string name = argv[2];
  for (int i = 3; i < argc; ++i) {
    // Text that is not a number becomes 0 here, so the range test rejects it too.
    const int size = std::atoi(argv[i]);
    if (size < 8 || size > 1024) {
      std::fprintf(stderr, "temposight_icongen: size %s is not between 8 and 1024\n", argv[i]);
      return 2;
    }
    const auto dir = out / (std::to_string(size) + "x" + std::to_string(size));
    std::filesystem::create_directories(dir);
    const auto pixels = IconPainter::Paint(size);
    const auto file = (dir / (name + ".png")).string();
    // The last argument is the row stride, four bytes per pixel. A write failure exits with 1, bad
    // arguments with 2.
    if (!stbi_write_png(file.c_str(), size, size, 4, pixels.data(), size * 4)) {
      std::fprintf(stderr, "temposight_icongen: cannot write %s\n", file.c_str());
      return 1;
    }
  }
  return 0;
}
