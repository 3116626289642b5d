// The colour ramps of the phone; every shaded pixel takes its colour from one of them.
#include "pictures.hpp"

namespace pictures {

namespace {

// Above the LCD green the palette has little room, so light greys come in coarser steps.
constexpr int kLightStep = 3;

}  // namespace

Rgb Grey(int v) {
  v = Clamp(v, 12, 250);
  if (v > 143) v = 144 + (v - 144) / kLightStep * kLightStep;
  // A faint blue cast reads as metal rather than dust; it also keeps the ramp off the
  // pure greys that the LCD content owns.
  const int g = Clamp(v + 2 + v / 40, 0, 255);
  const int b = Clamp(v + 5 + v / 20, 0, 255);
  return Rgb{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}

Rgb FrameTone(int v) {
  // Red 1..10 sorts between the ink and the label colour, where the palette has five
  // places; red 11 with little green has exactly one more place.
  static constexpr Rgb kDeep[6] = {{2, 4, 7}, {4, 6, 9}, {6, 8, 11}, {8, 10, 13}, {10, 12, 15}, {11, 10, 13}};
  v = Clamp(v, 0, 60);
  if (v < 12) return kDeep[v / 2];
  return Grey(v);
}

Rgb LcdEdge(int v) {
  v = Clamp(v, 0, kLcdEdgeLevels - 1);
  const Rgb shadow{26, 34, 24}, lit{130, 160, 112};
  const int n = kLcdEdgeLevels - 1;
  return Rgb{static_cast<std::uint8_t>(Lerp(shadow.r, lit.r, v, n)),
             static_cast<std::uint8_t>(Lerp(shadow.g, lit.g, v, n)),
             static_cast<std::uint8_t>(Lerp(shadow.b, lit.b, v, n))};
}

Rgb SoftBlue(int v) {
  static constexpr Rgb kBlue[6] = {{36, 90, 150},   {56, 128, 196},  {76, 156, 226},
                                   {104, 178, 238}, {140, 200, 246}, {180, 222, 252}};
  return kBlue[Clamp(v, 0, 5)];
}

}  // namespace pictures
