// PNG renderings of the pictures through their palette, scaled up without smoothing, and the icon.
#include <png.h>

#include <cstdio>
#include <stdexcept>

#include "pictures.hpp"

namespace pictures {

namespace {

// Writes a width x height PNG of the given colour type, each row filled by fillRow(y, row).
template <typename FillRow>
void WriteRows(const std::string& path, int width, int height, int colorType, int channels, int repeat,
               FillRow fillRow) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // With no handlers installed, libpng reports a later error by jumping back to this setjmp, which
  // then returns non-zero, so failed creation and failed writing share this cleanup. The null
  // tests come first because png_jmpbuf needs a valid png.
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    throw std::runtime_error("libpng failed on " + path);
  }
  png_init_io(png, f);
  // The width arrives already scaled while the height is still in source rows, so only the height
  // is multiplied here: 320x200 at scale 2 comes in as 640 and 200 and gives 640x400.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height * repeat), 8,
               colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(width * channels));
  for (int y = 0; y < height; ++y) {
    fillRow(y, row.data());
    for (int k = 0; k < repeat; ++k) png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes what stdio still buffers, so a full disk may only show up here.
  if (std::fclose(f) != 0) throw std::runtime_error("cannot finish " + path);
}

}  // namespace

void WritePng(const std::string& path, const std::vector<std::uint8_t>& indices, int width, int height,
              const Palette& palette, int scale) {
  WriteRows(path, width * scale, height, PNG_COLOR_TYPE_RGB, 3, scale, [&](int y, png_byte* row) {
    for (int x = 0; x < width * scale; ++x) {
      // Integer division repeats each source column: at scale 3, x 0 to 2 read column 0 and x 3 to
      // 5 read column 1. An 8-bit index cannot leave the 256-entry palette.
      const Rgb& c = palette[indices[static_cast<std::size_t>(y * width + x / scale)]];
      row[3 * x] = c.r;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.b;
    }
  });
}

void WriteRgbaPng(const std::string& path, const std::vector<Rgba>& pixels, int size) {
  // Pixels are read row by row, so the vector must hold at least size * size entries.
  WriteRows(path, size, size, PNG_COLOR_TYPE_RGBA, 4, 1, [&](int y, png_byte* row) {
    for (int x = 0; x < size; ++x) {
      const Rgba& p = pixels[static_cast<std::size_t>(y * size + x)];
      row[4 * x] = p.rgb.r;
      row[4 * x + 1] = p.rgb.g;
      row[4 * x + 2] = p.rgb.b;
      row[4 * x + 3] = p.alpha;
    }
  });
}

void WriteWebIcons(const std::string& dir) {
  WriteRgbaPng(dir + "/icon-192.png", DrawIcon(192), 192);
  WriteRgbaPng(dir + "/icon-512.png", DrawIcon(512), 512);
  WriteRgbaPng(dir + "/icon-maskable-512.png", DrawMaskableIcon(512), 512);
}

}  // namespace pictures
