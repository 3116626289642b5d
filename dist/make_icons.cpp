// make_icons: the desktop icons, cut from the game's own menu screen (a headless frame) and scaled down.
//
//   make_icons MENU.png SIZE:OUT.png...
//
// The cut is the middle of the phone, square as the monitor shows it (pixels 1.2 times taller than
// wide): 240 columns by all 200 rows, with the LCD, the name above it and the keys below. Each icon
// pixel is the area-weighted mean of the screen pixels it covers, so small sizes stay smooth.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hosts/headless/media_files.h"

namespace {

constexpr int kCutLeft = 40, kCutWidth = 240;  // of the 320 columns

using Image = pc::RgbImage;

// How much of source cell [i, i+1) lies inside [from, to).
double Overlap(int i, double from, double to) {
  return std::max(0.0, std::min(to, i + 1.0) - std::max(from, double(i)));
}

std::vector<uint8_t> Scale(const Image& screen, int size) {
  const size_t side = static_cast<size_t>(size);
  std::vector<uint8_t> out(side * side * 3);
  const double sx = double(kCutWidth) / size, sy = double(screen.height) / size;
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      const double x0 = kCutLeft + x * sx, x1 = x0 + sx, y0 = y * sy, y1 = y0 + sy;
      double sum[3] = {0, 0, 0}, weight = 0;
      for (int j = int(y0); j < std::min(int(y1) + 1, screen.height); j++)
        for (int i = int(x0); i < std::min(int(x1) + 1, screen.width); i++) {
          const double w = Overlap(i, x0, x1) * Overlap(j, y0, y1);
          if (w <= 0) continue;
          const uint8_t* p = &screen.rgb[static_cast<size_t>((j * screen.width + i) * 3)];
          for (int c = 0; c < 3; c++) sum[c] += w * p[c];
          weight += w;
        }
      for (int c = 0; c < 3; c++)
        out[static_cast<size_t>((y * size + x) * 3 + c)] = static_cast<uint8_t>(sum[c] / weight + 0.5);
    }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Image screen;
  if (argc < 3 || !pc::ReadPng(argv[1], &screen) || screen.width != 320 || screen.height != 200) {
    std::fputs("usage: make_icons MENU.png (320x200) SIZE:OUT.png...\n", stderr);
    return 2;
  }
  for (int i = 2; i < argc; i++) {
    const std::string arg = argv[i];
    const size_t colon = arg.find(':');
    const int size = std::atoi(arg.substr(0, colon).c_str());
    if (colon == std::string::npos || size < 16 || size > 1024) {
      std::fprintf(stderr, "make_icons: bad icon %s\n", argv[i]);
      return 2;
    }
    const Image icon{size, size, Scale(screen, size)};
    std::string error;
    if (!pc::WritePng(arg.substr(colon + 1), icon, &error)) {
      std::fprintf(stderr, "make_icons: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
