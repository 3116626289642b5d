// The VGA: mode 13h memory, the colour registers, the text screen and the 8x8 character set.
#include <cstring>

#include "platform/font8x8.h"
#include "platform/machine.h"
#include "platform/machine_state.h"

uint8_t FrameBuffer[kFrameBufferSize];

// The 16 colours of the text modes, as 6-bit register values.
const uint8_t pc::kTextPalette[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                         {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                         {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                         {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

namespace {

// Mode 13h's power-on registers: the 16 text colours, a grey ramp, then a wheel of 24 hues at three
// intensities and three saturations, then black.
void LoadDefaultColours() {
  uint8_t(&dac)[256][3] = pc::machine.dac;
  std::memset(dac, 0, sizeof dac);
  std::memcpy(dac, pc::kTextPalette, sizeof pc::kTextPalette);
  for (int i = 0; i < 16; i++) {
    uint8_t grey = static_cast<uint8_t>(i * 63 / 15);
    dac[16 + i][0] = dac[16 + i][1] = dac[16 + i][2] = grey;
  }
  const int intensity[3] = {63, 28, 16};
  int index = 32;
  for (int level : intensity) {
    for (int saturation = 0; saturation < 3; saturation++) {
      int low = level * saturation * 2 / 9;  // 0, 2/9, 4/9 of the intensity
      for (int hue = 0; hue < 24; hue++) {
        // Walk the edges of the colour cube: each channel rises, holds, falls.
        int rgb[3];
        for (int c = 0; c < 3; c++) {
          int h = (hue + 24 - c * 8) % 24;  // red leads, green 8 steps behind, blue 16
          int ramp;
          if (h < 4 || h >= 20)
            ramp = 4;
          else if (h < 8)
            ramp = 8 - h;
          else if (h < 16)
            ramp = 0;
          else
            ramp = h - 16;
          rgb[c] = low + (level - low) * ramp / 4;
        }
        for (int c = 0; c < 3; c++) dac[index][c] = static_cast<uint8_t>(rgb[c]);
        index++;
      }
    }
  }
}

void ClearText() {
  for (auto& row : pc::machine.text)
    for (auto& cell : row) cell = {' ', 0x07};
}

}  // namespace

void SetVideoMode(uint8_t mode) {
  pc::Machine& m = pc::machine;
  if (mode != 0x13 && mode != 0x03) return;  // the program uses only these two
  m.videoMode = mode;
  m.cursorRow = m.cursorCol = 0;
  LoadDefaultColours();
  if (mode == 0x13)
    std::memset(FrameBuffer, 0, sizeof FrameBuffer);
  else
    ClearText();
  m.videoChanges++;
}

void SetDacColor(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  uint8_t* entry = pc::machine.dac[index];
  entry[0] = r & 63;
  entry[1] = g & 63;
  entry[2] = b & 63;
  pc::machine.videoChanges++;
}

uint8_t RomGlyphRow(uint8_t code, uint8_t row) {
  // The ROM table holds codes 0-127 only; what lies beyond it in the ROM is not a font.
  if (code > 127 || row > 7) return 0;
  return FontGlyphRow(code, row);
}
