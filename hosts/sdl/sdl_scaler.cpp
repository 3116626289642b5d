// Sharp scaling on the CPU. A linear filter over the upscaled image samples it at each output pixel's
// centre; since the upscaled image is made of k x k blocks, the two texels it blends are one source pixel
// or two neighbours, so the work is a table of taps per column and per row, a pass across the source
// rows, and a pass down that copies every row that falls inside one source row.
#include "hosts/sdl/sdl_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sdlhost {

void SharpScaler::BuildTaps(std::vector<Tap>* taps, int sourceSize, int destSize, int factor) {
  const int upscaled = sourceSize * factor;
  taps->resize(static_cast<size_t>(destSize));
  for (int i = 0; i < destSize; i++) {
    // The output pixel's centre in upscaled texels, less half a texel: between texels j0 and j0 + 1.
    const double u = (i + 0.5) * upscaled / destSize - 0.5;
    const int j0 = static_cast<int>(std::floor(u));
    const int first = std::clamp(j0, 0, upscaled - 1), second = std::clamp(j0 + 1, 0, upscaled - 1);
    Tap t{first / factor, second / factor, 0};
    if (t.a != t.b) t.w = static_cast<uint32_t>(std::lround((u - j0) * 256));
    if (t.w == 256) t = {t.b, t.b, 0};
    (*taps)[static_cast<size_t>(i)] = t;
  }
}

void SharpScaler::Scale(const uint32_t* source, int sourceW, int sourceH, uint32_t* dest, int destW,
                        int destH, int destPitch) {
  int outFirst, outLast;
  ScaleRows(source, sourceW, sourceH, dest, destW, destH, destPitch, 0, sourceH - 1, &outFirst, &outLast);
}

void SharpScaler::ScaleRows(const uint32_t* source, int sourceW, int sourceH, uint32_t* dest, int destW,
                            int destH, int destPitch, int first, int last, int* outFirst, int* outLast) {
  *outFirst = 0;
  *outLast = -1;
  if (sourceW <= 0 || sourceH <= 0 || destW <= 0 || destH <= 0) return;
  const int factor = std::max({1, (destW + sourceW - 1) / sourceW, (destH + sourceH - 1) / sourceH});
  const int key[5] = {sourceW, sourceH, destW, destH, factor};
  if (!std::equal(key, key + 5, key_)) {
    BuildTaps(&columns_, sourceW, destW, factor);
    BuildTaps(&rows_, sourceH, destH, factor);
    std::copy(key, key + 5, key_);
    lines_.resize(static_cast<size_t>(sourceH) * static_cast<size_t>(destW));
    first = 0, last = sourceH - 1;  // the rows scaled across before were for other sizes
  }
  first = std::max(first, 0);
  last = std::min(last, sourceH - 1);
  if (first > last) return;
  for (int y = first; y <= last; y++) {
    const uint32_t* in = source + static_cast<size_t>(y) * static_cast<size_t>(sourceW);
    uint32_t* out = &lines_[static_cast<size_t>(y) * static_cast<size_t>(destW)];
    for (int x = 0; x < destW; x++) {
      const Tap& t = columns_[static_cast<size_t>(x)];
      out[x] = t.w ? Blend(in[t.a], in[t.b], t.w) : in[t.a];
    }
  }
  // The output rows that read a changed row; the taps only go down the source, so they are one run.
  int lo = destH, hi = -1;
  for (int y = 0; y < destH; y++) {
    const Tap& t = rows_[static_cast<size_t>(y)];
    if ((t.a < first || t.a > last) && (t.w == 0 || t.b < first || t.b > last)) continue;
    lo = std::min(lo, y);
    hi = y;
    uint32_t* out = dest + static_cast<size_t>(y) * static_cast<size_t>(destPitch);
    const uint32_t* a = &lines_[static_cast<size_t>(t.a) * static_cast<size_t>(destW)];
    if (!t.w) {
      std::memcpy(out, a, static_cast<size_t>(destW) * sizeof *out);
      continue;
    }
    const uint32_t* b = &lines_[static_cast<size_t>(t.b) * static_cast<size_t>(destW)];
    for (int x = 0; x < destW; x++) out[x] = Blend(a[x], b[x], t.w);
  }
  *outFirst = lo;
  *outLast = hi;
}

}  // namespace sdlhost
