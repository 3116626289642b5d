// PCX encoding in the one subset the game's decoder reads: 8-bit, one plane, rows run-length coded.
#include <stdexcept>

#include "pictures.hpp"

namespace pictures {

namespace {

void Put16(std::vector<std::uint8_t>& out, std::size_t at, int v) {
  out[at] = static_cast<std::uint8_t>(v & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// The field picture's header carries stale bytes where the others have the colour map and
// zeros; a fixed-seed xorshift keeps them the same on every run.
std::vector<std::uint8_t> LeftoverBytes(std::size_t n) {
  std::uint32_t s = 0x4B4F5256u;
  std::vector<std::uint8_t> out;
  while (out.size() < n) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    const auto b = static_cast<std::uint8_t>(s >> 24);
    out.push_back(b == 0 ? 0xA5 : b);
  }
  return out;
}

std::vector<std::uint8_t> Header(int width, int height, const Palette& palette, bool field) {
  std::vector<std::uint8_t> h(128, 0);
  h[0] = 0x0A;  // manufacturer
  h[1] = 0x05;  // version 3.0 with a 256-colour palette
  h[2] = 1;     // run-length encoding
  h[3] = 8;     // bits per pixel
  Put16(h, 8, width - 1);
  Put16(h, 10, height - 1);
  Put16(h, 12, field ? 320 : 150);
  Put16(h, 14, field ? 200 : 150);
  const std::vector<std::uint8_t> stale = LeftoverBytes(48 + 54);
  for (std::size_t i = 0; i < 48; ++i)
    h[16 + i] = field ? stale[i]
                      : (i % 3 == 0   ? palette[i / 3].r
                         : i % 3 == 1 ? palette[i / 3].g
                                      : palette[i / 3].b);
  h[64] = 0;
  h[65] = 1;  // planes
  Put16(h, 66, width);
  Put16(h, 68, 1);  // colour palette
  Put16(h, 70, field ? 320 : 0);
  Put16(h, 72, field ? 200 : 0);
  if (field)
    for (std::size_t i = 0; i < 54; ++i) h[74 + i] = stale[48 + i];
  return h;
}

// One row: runs of 2..63 equal pixels, single pixels plain unless they look like a run byte.
void EncodeRow(std::vector<std::uint8_t>& out, const std::uint8_t* row, int width) {
  for (int x = 0; x < width;) {
    const std::uint8_t v = row[x];
    if (v == 0xFF) throw std::logic_error("index 255 is transparent and must not be drawn");
    int n = 1;
    while (x + n < width && n < 63 && row[x + n] == v) ++n;
    if (n > 1 || v >= 0xC0) {
      out.push_back(static_cast<std::uint8_t>(0xC0 | n));
      out.push_back(v);
    } else {
      out.push_back(v);
    }
    x += n;
  }
}

}  // namespace

std::vector<std::uint8_t> EncodePcx(const std::vector<std::uint8_t>& indices, int width, int height,
                                    const Palette& palette, bool fieldStyleHeader) {
  if (static_cast<int>(indices.size()) != width * height || height > 256 || width % 2 != 0)
    throw std::invalid_argument("picture size outside what the decoder reads");
  std::vector<std::uint8_t> out = Header(width, height, palette, fieldStyleHeader);
  for (int y = 0; y < height; ++y) EncodeRow(out, &indices[static_cast<std::size_t>(y * width)], width);
  out.push_back(0x0C);
  for (const Rgb& c : palette) {
    out.push_back(c.r);
    out.push_back(c.g);
    out.push_back(c.b);
  }
  return out;
}

}  // namespace pictures
