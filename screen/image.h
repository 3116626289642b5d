// ShowImage: draws one of the program's PCX pictures into a 320-pixel-wide buffer.
#pragma once
#include <cstdint>

#include "assets/images.h"

// Draws image with its top-left corner at (x, y) into target (64,000 bytes, 320 to a row); with
// loadPalette exactly 1 also loads colour registers 0-254 from the image's palette.
void ShowImage(int16_t x, int16_t y, const EmbeddedImage& image, uint8_t* target, uint8_t loadPalette);
