// What the monitor shows: the screen as 24-bit RGB, through the colour registers or as a text screen.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3, row-major
};

// A colour register (6-bit red, green, blue) as the monitor shows it in 8 bits, so 63 becomes 255.
// Every picture of the screen (window, PNG, text screen) goes through this one conversion.
struct Rgb {
  uint8_t r, g, b;
};
inline uint8_t Expand6(uint8_t v) { return static_cast<uint8_t>(v << 2 | v >> 4); }
inline Rgb RegisterRgb(const uint8_t (&value)[3]) {
  return {Expand6(value[0]), Expand6(value[1]), Expand6(value[2])};
}
// The 256 colour registers as they stand.
std::array<Rgb, 256> PaletteRgb();

// Mode 13h: 320x200 through the colour registers. Text mode: 80x25 cells of 8x16 pixels (each
// font row shown twice, as on a VGA's 400 lines), 640x400.
RgbImage RenderScreen();
// The text screen as that 640x400 picture, one index into kTextPalette per pixel, row-major.
std::vector<uint8_t> RenderTextIndices();
// The mode 13h picture into a caller's 320x200 RGBA (byte order R, G, B, A) buffer.
void RenderGraphicsRgba(uint8_t* rgba);

// The text screen as UTF-8 lines, trailing blanks dropped; with ANSI colour escapes when asked.
std::string TextScreenUtf8(bool ansiColours);
// One code page 437 character as UTF-8.
std::string Cp437ToUtf8(uint8_t code);

}  // namespace pc
