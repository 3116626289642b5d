// libFuzzer target for ShowImage: the input bytes are the whole picture file.
//
// Each input is drawn at a fixed set of places (on screen, off every edge, at the int16 extremes)
// plus one place taken from the header's Xmin/Ymin words and a loadPalette from its bits-per-pixel
// byte, fields the decoder ignores, so the fuzzer can steer the position without shifting the data.
//
// The sanitizers catch reads past the stored size and writes outside the target. On top of that
// every call must keep these, or the process aborts:
//   - an input shorter than the header or not starting 0Ah 05h changes nothing at all;
//   - loadPalette other than 1 sets no colour register; a loaded palette sets registers 0, 1, ...
//     in order, at most 255 of them, with 6-bit components, and the same ones wherever it is drawn;
//   - 255 is never written (it is transparent);
//   - nothing is written before the picture's first pixel;
//   - moving the picture only moves its pixels: wherever two placements both land on the target
//     they agree, so clipping drops pixels but never changes or shifts the ones kept.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/machine.h"
#include "screen/draw.h"
#include "screen/image.h"

namespace {

struct DacCall {
  uint8_t index, r, g, b;
  bool operator==(const DacCall&) const = default;
};
std::vector<DacCall> dacCalls;

constexpr uint8_t kFill = 0x5A;  // what the target holds before each call; any value but 255

struct Placement {
  int16_t x, y;
  uint8_t loadPalette;
};

// The first one is the reference the others are compared with.
constexpr Placement kPlacements[] = {
    {0, 0, 0},   {0, 0, 1},      {70, 30, 0},         {-1, 0, 1},        {319, 199, 1},
    {0, 200, 2}, {5, -150, 255}, {-32768, -32768, 1}, {32767, 32767, 0},
};

[[noreturn]] void Fail(const char* what, const Placement& at) {
  std::fprintf(stderr, "invariant broken: %s (x %d, y %d, loadPalette %d)\n", what, at.x, at.y,
               at.loadPalette);
  std::abort();
}

}  // namespace

// Stands in for the machine's colour registers: the decoder's only call out of itself.
void SetDacColor(uint8_t index, uint8_t r, uint8_t g, uint8_t b) { dacCalls.push_back({index, r, g, b}); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  // Exactly sized heap copies, so that one byte too far is an ASan report rather than a quiet read.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
  if (size) std::memcpy(bytes.get(), data, size);
  const EmbeddedImage image{bytes.get(), static_cast<uint32_t>(size)};

  static uint8_t* const target = new uint8_t[kFrameBufferSize];
  static uint8_t* const reference = new uint8_t[kFrameBufferSize];
  static uint8_t* const untouched = [] {
    auto* p = new uint8_t[kFrameBufferSize];
    std::memset(p, kFill, kFrameBufferSize);
    return p;
  }();

  const bool drawable = size >= 128 && bytes[0] == 0x0A && bytes[1] == 0x05;

  std::vector<Placement> places(std::begin(kPlacements), std::end(kPlacements));
  if (size >= 8) {
    places.push_back({static_cast<int16_t>(bytes[4] | bytes[5] << 8),
                      static_cast<int16_t>(bytes[6] | bytes[7] << 8), bytes[3]});
  }

  std::vector<DacCall> palette;
  bool havePalette = false;
  for (size_t p = 0; p < places.size(); p++) {
    const Placement& at = places[p];
    uint8_t* out = p == 0 ? reference : target;
    std::memset(out, kFill, kFrameBufferSize);
    dacCalls.clear();

    ShowImage(at.x, at.y, image, out, at.loadPalette);

    if (!drawable) {
      if (std::memcmp(out, untouched, kFrameBufferSize) != 0) Fail("undrawable input changed the target", at);
      if (!dacCalls.empty()) Fail("undrawable input set a colour register", at);
      continue;
    }

    if (at.loadPalette != 1 && !dacCalls.empty()) Fail("colour registers set without loadPalette 1", at);
    if (dacCalls.size() > 255) Fail("more than 255 colour registers set", at);
    for (size_t i = 0; i < dacCalls.size(); i++) {
      const DacCall& c = dacCalls[i];
      if (c.index != i) Fail("colour registers not set 0, 1, ... in order", at);
      if (c.r > 63 || c.g > 63 || c.b > 63) Fail("colour component wider than 6 bits", at);
    }
    if (at.loadPalette == 1) {
      if (!havePalette) {
        palette = dacCalls;
        havePalette = true;
      } else if (dacCalls != palette) {
        Fail("palette depends on where the picture is drawn", at);
      }
    }

    if (std::memchr(out, ColorTransparent, kFrameBufferSize)) Fail("transparent 255 written", at);

    // The picture's first pixel goes to 320 * y + x; the drawing position only moves forward.
    const int64_t origin = int64_t{at.y} * kScreenWidth + at.x;
    if (origin > 0) {
      const int64_t before = origin < kFrameBufferSize ? origin : kFrameBufferSize;
      if (std::memcmp(out, untouched, static_cast<size_t>(before)) != 0)
        Fail("pixel before the picture's start", at);
    }

    // Reference pixel k (drawn from offset 0) and this placement's pixel origin + k must agree
    // wherever both are on the target.
    if (p > 0) {
      const int64_t from = origin < 0 ? -origin : 0;
      const int64_t to = origin > 0 ? kFrameBufferSize - origin : kFrameBufferSize;
      if (from < to &&
          std::memcmp(reference + from, out + (from + origin), static_cast<size_t>(to - from)) != 0) {
        Fail("moved picture differs from the reference where both are on the target", at);
      }
    }
  }
  return 0;
}
