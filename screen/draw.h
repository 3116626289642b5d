// The drawing primitives and the bitmap text: all that the program draws besides its pictures.
#pragma once
#include <cstdint>

#include "platform/short_string.h"

inline constexpr uint8_t ColorInk = 0;    // snake, food, highlight bar, text; the one that kills
inline constexpr uint8_t ColorLcd = 187;  // the LCD background, the only free colour
inline constexpr uint8_t ColorTransparent = 255;

void ToggleRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void DrawBarSegment(int16_t x, int16_t y, uint8_t color);
void DrawBlock(int16_t x, int16_t y, uint8_t color);
void DrawFoodMark(int16_t x, int16_t y, uint8_t color);
void DrawText(ShortString text, int16_t column, int16_t row, uint8_t color);
