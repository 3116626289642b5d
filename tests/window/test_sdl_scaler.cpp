// The CPU's sharp scaling: hard pixel edges, at most one softened row or column per seam, exact copies
// at whole factors, and blends that never reach beyond the two neighbours of a seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "hosts/sdl/sdl_scaler.h"

namespace {

using sdlhost::Blend;
using sdlhost::SharpScaler;

// A source whose every pixel differs from its neighbours in every channel.
std::vector<uint32_t> Checker(int w, int h) {
  std::vector<uint32_t> image(static_cast<size_t>(w * h));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      image[static_cast<size_t>(y * w + x)] =
          ((x + y) % 2 ? 0xFFC08040u : 0x00103050u) ^ static_cast<uint32_t>(x * 7 + y * 3);
  return image;
}

TEST(SharpScaler, BlendWeighsEachChannelOnItsOwn) {
  EXPECT_EQ(Blend(0x11223344u, 0xAABBCCDDu, 0), 0x11223344u);
  EXPECT_EQ(Blend(0x11223344u, 0xAABBCCDDu, 256), 0xAABBCCDDu);
  EXPECT_EQ(Blend(0xFF00FF00u, 0x00FF00FFu, 128), 0x7F7F7F7Fu);
  EXPECT_EQ(Blend(0xFFFFFFFFu, 0xFFFFFFFFu, 77), 0xFFFFFFFFu);  // a colour blended with itself stays
  EXPECT_EQ(Blend(0x000000FFu, 0x00000000u, 64), 0x000000BFu);
}

TEST(SharpScaler, AWholeFactorIsANearestNeighbourCopy) {
  const std::vector<uint32_t> source = Checker(32, 20);
  const int pitch = 100;  // wider than the picture: rows lie apart
  std::vector<uint32_t> out(static_cast<size_t>(pitch * 60), 0xDEADBEEF);
  SharpScaler scaler;
  scaler.Scale(source.data(), 32, 20, out.data(), 96, 60, pitch);
  for (int y = 0; y < 60; y++)
    for (int x = 0; x < pitch; x++) {
      const uint32_t want = x < 96 ? source[static_cast<size_t>(y / 3 * 32 + x / 3)] : 0xDEADBEEF;
      ASSERT_EQ(out[static_cast<size_t>(y * pitch + x)], want) << x << "," << y;
    }
}

// Along one axis: a source of `count` bands scaled to `size` output lines. Every line shows one band, or
// is the single softened line of a seam, a blend of the two bands that meet there.
void ExpectSharpAlong(int count, int size, bool down) {
  const int sw = down ? 8 : count, sh = down ? count : 8, dw = down ? 16 : size, dh = down ? size : 16;
  std::vector<uint32_t> band(static_cast<size_t>(count));
  // Colours far apart from band to band, so no blend of one pair passes for a blend of another.
  for (int i = 0; i < count; i++) band[static_cast<size_t>(i)] = static_cast<uint32_t>(i + 1) * 0x9E3779B1u;
  std::vector<uint32_t> source(static_cast<size_t>(sw * sh));
  for (int y = 0; y < sh; y++)
    for (int x = 0; x < sw; x++)
      source[static_cast<size_t>(y * sw + x)] = band[static_cast<size_t>(down ? y : x)];
  std::vector<uint32_t> out(static_cast<size_t>(dw * dh));
  SharpScaler scaler;
  scaler.Scale(source.data(), sw, sh, out.data(), dw, dh, dw);
  int lastBand = 0;
  std::vector<int> softenedAt(static_cast<size_t>(count));  // by seam: below band k, above band k + 1
  for (int i = 0; i < size; i++) {
    const uint32_t got = down ? out[static_cast<size_t>(i * dw)] : out[static_cast<size_t>(i)];
    int found = -1;
    for (int b = lastBand; b < count && found < 0; b++)
      if (band[static_cast<size_t>(b)] == got) found = b;
    if (found >= 0) {
      lastBand = found;  // bands come in order
      continue;
    }
    // Close to 1x a band can be all seam, so the seam is the one after the last band or the next.
    int seam = -1;
    for (int k = lastBand; k <= lastBand + 1 && k + 1 < count && seam < 0; k++)
      for (uint32_t w = 1; w < 256 && seam < 0; w++)
        if (got == Blend(band[static_cast<size_t>(k)], band[static_cast<size_t>(k + 1)], w)) seam = k;
    ASSERT_GE(seam, 0) << "line " << i << " is no blend of two neighbouring bands after band " << lastBand;
    EXPECT_EQ(++softenedAt[static_cast<size_t>(seam)], 1) << "a second softened line at seam " << seam;
    lastBand = seam;
  }
  EXPECT_GE(lastBand, count - 2);
}

TEST(SharpScaler, OtherSizesKeepEdgesHardAndSoftenOnlyTheSeams) {
  // The window's start (3x across, 3.6x down), just above 1x, a large odd size, the text screen.
  const int sizes[][4] = {
      {320, 200, 960, 720}, {320, 200, 400, 300}, {320, 200, 1707, 1280}, {640, 400, 960, 720}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s[2]) + "x" + std::to_string(s[3]));
    ExpectSharpAlong(s[0], s[2], false);
    ExpectSharpAlong(s[1], s[3], true);
    // And in two dimensions, from 2x on, the centre of every source pixel shows that pixel exactly
    // (below 2x a narrow pixel can be all seam).
    if (s[2] < 2 * s[0] || s[3] < 2 * s[1]) continue;
    const std::vector<uint32_t> source = Checker(s[0], s[1]);
    std::vector<uint32_t> out(static_cast<size_t>(s[2] * s[3]));
    SharpScaler scaler;
    scaler.Scale(source.data(), s[0], s[1], out.data(), s[2], s[3], s[2]);
    for (int sy = 0; sy < s[1]; sy++)
      for (int sx = 0; sx < s[0]; sx++) {
        const int x = static_cast<int>((sx + 0.5) * s[2] / s[0]),
                  y = static_cast<int>((sy + 0.5) * s[3] / s[1]);
        ASSERT_EQ(out[static_cast<size_t>(y * s[2] + x)], source[static_cast<size_t>(sy * s[0] + sx)])
            << sx << "," << sy;
      }
  }
}

// Scaling only the changed rows gives exactly the picture a whole scale gives, and the rows it reports
// cover every output row that changed (and no more than the rows next to the change).
TEST(SharpScaler, ChangedRowsAloneGiveTheWholePicture) {
  const int kSizes[][2] = {{960, 720}, {933, 700}, {1000, 750}, {320, 200}, {641, 481}, {1280, 1024}};
  const int kChanges[][2] = {{0, 0}, {125, 128}, {71, 78}, {199, 199}, {30, 31}};
  for (const auto& size : kSizes) {
    const int w = size[0], h = size[1];
    for (const auto& change : kChanges) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << ", rows " << change[0] << "-" << change[1]);
      std::vector<uint32_t> source = Checker(320, 200);
      SharpScaler partial, whole;
      std::vector<uint32_t> before(static_cast<size_t>(w * h)), out(before.size()), want(before.size());
      partial.Scale(source.data(), 320, 200, out.data(), w, h, w);
      before = out;
      for (int y = change[0]; y <= change[1]; y++)
        for (int x = 0; x < 320; x++) source[static_cast<size_t>(y * 320 + x)] ^= 0x00FFFFFFu;
      int first = 0, last = -1;
      partial.ScaleRows(source.data(), 320, 200, out.data(), w, h, w, change[0], change[1], &first, &last);
      whole.Scale(source.data(), 320, 200, want.data(), w, h, w);
      EXPECT_TRUE(out == want);
      ASSERT_LE(first, last);
      for (int y = 0; y < h; y++) {
        const bool differs =
            !std::equal(before.begin() + y * w, before.begin() + (y + 1) * w, want.begin() + y * w);
        if (differs) {
          EXPECT_TRUE(y >= first && y <= last) << "row " << y << " changed outside " << first << "-" << last;
        }
      }
      // No more than the change's rows at this scale, and a seam row at each end.
      const double perRow = static_cast<double>(h) / 200;
      EXPECT_LE(last - first + 1, (change[1] - change[0] + 1) * perRow + 3);
    }
  }
}

}  // namespace
