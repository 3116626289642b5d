// Drawing primitives and 8x8 text, straight into the FrameBuffer in ColorInk and ColorLcd.
//
// Callers keep every pixel on the screen and nothing clips; a pixel whose offset 320 * y + x falls
// outside the 64,000 bytes is still never written (or read), whatever a caller passes.
#include "screen/draw.h"

#include "platform/machine.h"

namespace {

constexpr uint8_t kBitMask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

inline int32_t Offset(int32_t x, int32_t y) { return kScreenWidth * y + x; }
inline bool OnScreen(int32_t offset) { return offset >= 0 && offset < kFrameBufferSize; }

inline void Plot(int32_t x, int32_t y, uint8_t color) {
  const int32_t at = Offset(x, y);
  if (OnScreen(at)) FrameBuffer[at] = color;
}

}  // namespace

void ToggleRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  if (y1 > y2 || x1 > x2) return;
  for (int32_t y = y1; y <= y2; y++) {
    for (int32_t x = x1; x <= x2; x++) {
      const int32_t at = Offset(x, y);
      if (!OnScreen(at)) continue;
      FrameBuffer[at] = FrameBuffer[at] == ColorLcd ? ColorInk : ColorLcd;
    }
  }
}

void DrawBarSegment(int16_t x, int16_t y, uint8_t color) {
  for (int i = 0; i <= 1; i++)
    for (int j = 0; j <= 3; j++) Plot(x + j, y + 1 + 2 * i, color);
}

void DrawBlock(int16_t x, int16_t y, uint8_t color) {
  for (int i = 0; i <= 3; i++)
    for (int j = 0; j <= 3; j++) Plot(x + j, y + i, color);
}

void DrawFoodMark(int16_t x, int16_t y, uint8_t color) {
  Plot(x + 1, y, color);
  Plot(x, y + 1, color);
  Plot(x + 2, y + 1, color);
  Plot(x + 1, y + 2, color);
}

void DrawText(ShortString text, int16_t column, int16_t row, uint8_t color) {
  for (int i = 1; i <= text.length; i++) {
    const uint8_t code = static_cast<uint8_t>(text.chars[i - 1]);
    for (int j = 0; j <= 7; j++) {
      for (int k = 0; k <= 7; k++) {
        const uint8_t g = RomGlyphRow(code, static_cast<uint8_t>(k));
        Plot(8 * column + 8 * i + 8 + j, 8 * row + 7 + k, (g & kBitMask[j]) ? color : ColorLcd);
      }
    }
  }
}
