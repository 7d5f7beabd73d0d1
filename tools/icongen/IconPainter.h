#pragma once
#include <cstdint>
#include <vector>

// The game's icon drawn at any size: a rounded dark tile, four lanes narrowing toward a vanishing
// point, a note on each of three lanes and the aiming sight over the near end. Every pixel is the
// mean of a grid of samples, so small sizes stay smooth.
class IconPainter {
 public:
  // RGBA, row by row from the top, size * size pixels.
  static std::vector<uint8_t> Paint(int size);

 private:
  struct Color {
    float r, g, b, a;
  };
  // The colour at a point of the unit square (0,0 top left, 1,1 bottom right).
  static Color Sample(float x, float y);
};
