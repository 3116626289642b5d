// The emulated PC's built-in 8x8 character set, used for graphics-mode text and the 80x25 text screen.
#pragma once
#include <cstdint>

// One row of a glyph: row 0..7 from the top, bit 7 (0x80) the leftmost pixel.
// Rows outside 0..7 are 0.
uint8_t FontGlyphRow(uint8_t code, uint8_t row);
