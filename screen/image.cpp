// The PCX decoder: one pass over run-length tokens straight into the target, then the palette.
//
// It keeps the quirks the pictures were made for: only the first two header bytes are tested, the row
// count comes from the low byte of Ymax, a run is never split at a row end (its excess shifts the later
// rows right), 255 is transparent, and only registers 0-254 are loaded.
//
// A picture is still outside input to a decoder, so two bounds hold whatever the bytes say: nothing is
// read past the image's stored size (the data ending early ends the picture, and then no palette is
// loaded), and pixels that would land outside the 64,000-byte target are dropped while the drawing
// position moves on as if they had been written.
#include "screen/image.h"

#include <algorithm>
#include <cstring>

#include "platform/machine.h"
#include "screen/draw.h"

namespace {

constexpr int64_t kTargetSize = kFrameBufferSize;
constexpr uint8_t kPaletteMarker = 0x0C;

// n pixels of value v at p, all inside the target. Runs are mostly a few pixels long, where a
// memset call costs more than the pixels: overlapping word stores write exactly n bytes instead.
inline void FillInside(uint8_t* p, uint32_t n, uint8_t v) {
  const uint64_t word = v * 0x0101010101010101u;
  if (n >= 8) {
    uint8_t* const last = p + n - 8;
    for (; p < last; p += 8) std::memcpy(p, &word, 8);
    std::memcpy(last, &word, 8);
  } else if (n >= 4) {
    std::memcpy(p, &word, 4);
    std::memcpy(p + n - 4, &word, 4);
  } else if (n > 0) {
    p[0] = v;
    p[n >> 1] = v;
    p[n - 1] = v;
  }
}

// n pixels of value v from offset at, the part inside the target only.
inline void Fill(uint8_t* target, int64_t at, uint32_t n, uint8_t v) {
  const int64_t from = std::max<int64_t>(at, 0);
  const int64_t to = std::min<int64_t>(at + n, kTargetSize);
  if (from < to) FillInside(target + from, static_cast<uint32_t>(to - from), v);
}

void LoadPalette(const uint8_t* bytes, uint32_t size, uint32_t from) {
  const uint8_t* end = bytes + size;
  const uint8_t* marker = std::find(bytes + from, end, kPaletteMarker);
  if (marker == end) return;
  for (int i = 0; i < 255; i++) {
    const uint8_t* rgb = marker + 1 + 3 * i;
    if (end - rgb < 3) return;  // a cut-off palette loads only its whole entries
    SetDacColor(static_cast<uint8_t>(i), rgb[0] >> 2, rgb[1] >> 2, rgb[2] >> 2);
  }
}

}  // namespace

void ShowImage(int16_t x, int16_t y, const EmbeddedImage& image, uint8_t* target, uint8_t loadPalette) {
  const uint8_t* bytes = image.bytes;
  const uint32_t size = image.size;
  if (size < 128 || bytes[0] != 0x0A || bytes[1] != 0x05) return;

  const uint16_t width = static_cast<uint16_t>((bytes[8] | bytes[9] << 8) + 1);
  const int rows = bytes[10] + 1;
  int64_t dest = int64_t{kScreenWidth} * y + x;
  uint32_t read = 128;
  uint16_t rowCount = 0;
  int rowsDone = 0;

  for (;;) {
    // Most tokens can neither end the row (nor wrap the row count), nor reach the target's ends,
    // nor lack their value byte. Those go through this loop without the checks; the first token
    // that could do any of it leaves it for the full path below.
    if (dest >= 0) {
      const int64_t limit = std::min<int64_t>(dest + (width - rowCount), kTargetSize);
      const int64_t start = dest;
      while (read + 1 < size) {
        const uint8_t token = bytes[read];
        if (token >= 0xC0) {
          const uint8_t n = token & 0x3F;
          if (dest + n >= limit) break;
          const uint8_t v = bytes[read + 1];
          read += 2;
          if (v != ColorTransparent) FillInside(target + dest, n, v);
          dest += n;
        } else {
          if (dest + 1 >= limit) break;
          target[dest++] = token;
          read++;
        }
      }
      rowCount = static_cast<uint16_t>(rowCount + (dest - start));
    }

    if (read >= size) return;  // the data ends before the picture does
    const uint8_t token = bytes[read++];
    if (token >= 0xC0) {
      if (read >= size) return;
      const uint8_t n = token & 0x3F;
      const uint8_t v = bytes[read++];
      rowCount = static_cast<uint16_t>(rowCount + n);
      if (v != ColorTransparent) Fill(target, dest, n, v);
      dest += n;
    } else {
      if (dest >= 0 && dest < kTargetSize) target[dest] = token;
      dest++;
      rowCount++;
    }
    if (rowCount < width) continue;
    dest += kScreenWidth - width;
    if (++rowsDone == rows) break;
    rowCount = 0;
  }
  if (loadPalette == 1) LoadPalette(bytes, size, read);
}
