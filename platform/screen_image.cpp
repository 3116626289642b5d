// Renders the machine's screen as RGB, and the text screen as UTF-8 with optional ANSI colours.
#include "platform/screen_image.h"

#include "platform/font8x8.h"
#include "platform/machine.h"
#include "platform/machine_state.h"

namespace pc {
namespace {

// Code page 437 as Unicode: the symbols of codes 00h-1Fh, 7Fh, and the upper half.
constexpr const char* kLow[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙",
                                  "♂", "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
                                  "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
// Indexed by code - 128, so the order is the code page's own: the full block, DBh or 219, is entry
// 91.
constexpr const char* kHigh[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å", "É", "æ", "Æ",
    "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á", "í", "ó", "ú", "ñ", "Ñ",
    "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»", "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕",
    "╣", "║", "╗", "╝", "╜", "╛", "┐", "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦",
    "╠", "═", "╬", "╧", "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐",
    "▀", "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩", "≡", "±",
    "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " "};

// Text colour index (IRGB) to the ANSI colour number of the same hue.
constexpr int kAnsiHue[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

// Codes 32 to 126 are the same in ASCII and come out as one byte; the symbols take several bytes,
// so the length of the result is not a column count. Code 0 becomes a space, which keeps the cells
// after an empty one in their columns.
std::string Cp437ToUtf8(uint8_t code) {
  if (code < 32) return kLow[code];
  if (code == 127) return "⌂";
  if (code > 127) return kHigh[code - 128];
  return std::string(1, static_cast<char>(code));
}

// Converts all 256 registers up front, so the pixel loops only look colours up instead of
// converting 64000 times.
std::array<Rgb, 256> PaletteRgb() {
  std::array<Rgb, 256> colours;
  for (size_t i = 0; i < colours.size(); i++) colours[i] = RegisterRgb(machine.dac[i]);
  return colours;
}

// The caller provides 4 * 64000 = 256000 bytes. The video mode is not checked: FrameBuffer is
// drawn even while the machine is in text mode.
void RenderGraphicsRgba(uint8_t* rgba) {
  const std::array<Rgb, 256> colours = PaletteRgb();
  for (int i = 0; i < kFrameBufferSize; i++) {
    const Rgb colour = colours[FrameBuffer[i]];
    rgba[4 * i] = colour.r;
    rgba[4 * i + 1] = colour.g;
    rgba[4 * i + 2] = colour.b;
    rgba[4 * i + 3] = 255;
  }
}

// The picture's size follows the mode: 320x200 for 13h, 640x400 for anything else, which is drawn
// as text.
RgbImage RenderScreen() {
  RgbImage image;
  if (machine.videoMode == 0x13) {
    image.width = kScreenWidth;
    image.height = kScreenHeight;
    image.rgb.resize(kFrameBufferSize * 3);
    const std::array<Rgb, 256> colours = PaletteRgb();
    for (size_t i = 0; i < kFrameBufferSize; i++) {
      const Rgb colour = colours[FrameBuffer[i]];
      image.rgb[3 * i] = colour.r;
      image.rgb[3 * i + 1] = colour.g;
      image.rgb[3 * i + 2] = colour.b;
    }
    return image;
  }
  // Text takes its colours from the fixed table, not from machine.dac, so SetDacColor does not
  // alter this picture.
  std::array<Rgb, 16> textColours;
  for (size_t i = 0; i < textColours.size(); i++) textColours[i] = RegisterRgb(kTextPalette[i]);
  image.width = kTextColumns * 8;
  image.height = kTextRows * 16;
  const std::vector<uint8_t> indices = RenderTextIndices();
  image.rgb.resize(indices.size() * 3);
  for (size_t i = 0; i < indices.size(); i++) {
    const Rgb colour = textColours[indices[i]];
    image.rgb[3 * i] = colour.r;
    image.rgb[3 * i + 1] = colour.g;
    image.rgb[3 * i + 2] = colour.b;
  }
  return image;
}

// Gives one colour index, 0 to 15, per pixel, row by row, 640 to a row.
std::vector<uint8_t> RenderTextIndices() {
  constexpr int kWidth = kTextColumns * 8;
  std::vector<uint8_t> indices(static_cast<size_t>(kWidth * kTextRows * 16));
  for (int row = 0; row < kTextRows; row++) {
    for (int col = 0; col < kTextColumns; col++) {
      const TextCell cell = machine.text[row][col];
      const uint8_t fg = cell.attribute & 15;
      // Three bits only, so the background is 0 to 7 and attribute bit 7 has no effect: 1Fh is
      // colour 15 on colour 1.
      const uint8_t bg = (cell.attribute >> 4) & 7;
      for (int y = 0; y < 16; y++) {
        // The font has 8 rows and a cell 16, so each glyph row is drawn twice.
        const uint8_t bits = FontGlyphRow(cell.character, static_cast<uint8_t>(y / 2));
        // Row 1, column 2, y 3 starts at (16 + 3) * 640 + 16 = 12176.
        uint8_t* out = &indices[static_cast<size_t>((row * 16 + y) * kWidth + col * 8)];
        for (int x = 0; x < 8; x++) out[x] = (bits & (0x80 >> x)) ? fg : bg;
      }
    }
  }
  return indices;
}

// Trailing blanks and trailing blank rows are dropped, but row 0 stays, so an empty screen gives a
// single newline.
std::string TextScreenUtf8(bool ansiColours) {
  std::string out;
  int lastRow = kTextRows - 1;
  // With colours on, a space over a non-black background is visible and must not be trimmed.
  auto blank = [](const TextCell& cell, bool colours) {
    return (cell.character == ' ' || cell.character == 0) && (!colours || (cell.attribute & 0x70) == 0);
  };
  auto rowEnd = [&](int row) {
    int end = kTextColumns;
    while (end > 0 && blank(machine.text[row][end - 1], ansiColours)) end--;
    return end;
  };
  while (lastRow > 0 && rowEnd(lastRow) == 0) lastRow--;
  for (int row = 0; row <= lastRow; row++) {
    const int end = rowEnd(row);
    // No attribute equals -1, so the first cell of each row sets its colours anew.
    int shownAttr = -1;
    for (int col = 0; col < end; col++) {
      const TextCell cell = machine.text[row][col];
      if (ansiColours && cell.attribute != shownAttr) {
        const int fg = cell.attribute & 15, bg = (cell.attribute >> 4) & 7;
        // Attribute 1Eh gives 90 + 3 and 40 + 4, the sequence 0;93;44.
        out += "\x1b[0;" + std::to_string((fg & 8 ? 90 : 30) + kAnsiHue[fg & 7]) + ";" +
               std::to_string(40 + kAnsiHue[bg]) + "m";
        shownAttr = cell.attribute;
      }
      out += Cp437ToUtf8(cell.character);
    }
    // Resetting before the newline keeps the background from running into the next line.
    if (ansiColours && shownAttr != -1) out += "\x1b[0m";
    out += '\n';
  }
  return out;
}

}  // namespace pc
