// The application icon: a snake on the phone's green LCD in its dark frame, drawn on a 16x16 grid so
// it reads at 16 pixels and scales by whole factors (32, 48, 64, 128, 256) with the game's hard pixels.
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "pictures.hpp"

namespace pictures {

namespace {

// '.' clear, 'F' the frame, 'E' the frame's lit edge, 'L' the LCD, 'S' the snake (its head at the top
// right, with an eye of LCD), 'o' food.
// clang-format off
constexpr std::string_view kIcon[kIconGrid] = {
    "..EEEEEEEEEEEE..",
    ".EFFFFFFFFFFFFE.",
    "EFLLLLLLLLLLLLFE",
    "EFLLLLLLLLLLLLFE",
    "EFLLLLLLLLSSSLFE",
    "EFLLooLLLLSLSLFE",
    "EFLLooLLLLSSSLFE",
    "EFLLLLLLLLSSLLFE",
    "EFLSSSSSSSSSLLFE",
    "EFLSSSSSSSSLLLFE",
    "EFLSSLLLLLLLLLFE",
    "EFLSSLLLLLLLLLFE",
    "EFLLLLLLLLLLLLFE",
    "EFFFFFFFFFFFFFFE",
    ".EFFFFFFFFFFFFE.",
    "..EEEEEEEEEEEE..",
};
// clang-format on

Rgba At(int x, int y) {
  switch (kIcon[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]) {
    case 'F':
      return {FrameTone(2), 255};
    case 'E':
      return {Grey(30), 255};
    case 'L':
      return {kLcd, 255};
    case 'S':
    case 'o':
      return {kInk, 255};
    default:
      return {{0, 0, 0}, 0};
  }
}

}  // namespace

std::vector<Rgba> DrawIcon(int size) {
  if (size <= 0 || size % kIconGrid != 0)
    throw std::invalid_argument("icon size " + std::to_string(size) + " is no multiple of 16");
  const int k = size / kIconGrid;
  std::vector<Rgba> out(static_cast<std::size_t>(size * size));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) out[static_cast<std::size_t>(y * size + x)] = At(x / k, y / k);
  return out;
}

std::vector<Rgba> DrawMaskableIcon(int size) {
  // The drawing fills the middle kMaskableCells / (kMaskableCells + 2 * margin) of the square, so its
  // corners stay inside the central circle of 80% that every mask keeps; the rest is the frame's colour.
  const int cell = size * 9 / 256;  // 18 pixels a cell at 512: 288 of them, half a diagonal of 204
  if (cell <= 0) throw std::invalid_argument("maskable icon size " + std::to_string(size) + " is too small");
  const int drawn = cell * kIconGrid, offset = (size - drawn) / 2;
  const Rgba background{FrameTone(2), 255};
  std::vector<Rgba> out(static_cast<std::size_t>(size * size), background);
  for (int y = 0; y < drawn; ++y)
    for (int x = 0; x < drawn; ++x) {
      const Rgba p = At(x / cell, y / cell);
      if (p.alpha != 0) out[static_cast<std::size_t>((y + offset) * size + x + offset)] = p;
    }
  return out;
}

std::string IconSource(const std::string& name) {
  const std::vector<Rgba> pixels = DrawIcon(kIconGrid);
  std::string out =
      "// Made by draw-pictures --window-icon: the application icon, 16x16 RGBA.\n"
      "extern const unsigned char " +
      name + "[" + std::to_string(pixels.size() * 4) +
      "];\n"
      "const unsigned char " +
      name + "[" + std::to_string(pixels.size() * 4) + "] = {\n";
  char cell[24];
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const Rgba& p = pixels[i];
    std::snprintf(cell, sizeof cell, "%u,%u,%u,%u,", p.rgb.r, p.rgb.g, p.rgb.b, p.alpha);
    out += cell;
    if (i % 8 == 7) out += '\n';
  }
  return out + "};\n";
}

}  // namespace pictures
