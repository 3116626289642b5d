// draw-pictures: draws the game's seven pictures and writes them as PCX files and/or PNGs.
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "pictures.hpp"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: draw-pictures [OUTDIR] [--png DIR] | --colours | --icon SIZE:FILE.png...\n"
               "                     | --window-icon FILE.cpp | --web-icons DIR\n"
               "  OUTDIR      write the seven .pcx files there\n"
               "  --png DIR   write PNG renderings there\n"
               "  --colours   list how the drawn colours fill the palette\n"
               "  --icon      write the application icon at SIZE (a multiple of 16) pixels\n"
               "  --window-icon  write the 16x16 icon as C++ source for the window\n"
               "  --web-icons    write the web page's icons (192, 512 and a maskable 512) into DIR\n");
  return 2;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state, so this one test after the write catches
  // that as well.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  std::string pcxDir, pngDir, iconSource, webIcons;
  std::vector<std::pair<int, std::string>> icons;
  bool plan = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--icon" && i + 1 < argc) {
      const std::string sizeAndPath = argv[++i];
      const std::size_t colon = sizeAndPath.find(':');
      int size = 0;
      if (colon == std::string::npos || std::sscanf(sizeAndPath.c_str(), "%d:", &size) != 1 || size <= 0 ||
          size % pictures::kIconGrid != 0)
        return Usage();
      icons.emplace_back(size, sizeAndPath.substr(colon + 1));
    } else if (arg == "--window-icon" && i + 1 < argc && iconSource.empty())
      iconSource = argv[++i];
    else if (arg == "--web-icons" && i + 1 < argc && webIcons.empty())
      webIcons = argv[++i];
    else if (arg == "--colours")
      plan = true;
    else if (arg == "--png" && i + 1 < argc && pngDir.empty())
      pngDir = argv[++i];
    else if (!arg.empty() && arg[0] != '-' && pcxDir.empty())
      pcxDir = arg;
    else
      return Usage();
  }
  if (pcxDir.empty() && pngDir.empty() && !plan && icons.empty() && iconSource.empty() && webIcons.empty())
    return Usage();
  try {
    using namespace pictures;
    for (const auto& [size, path] : icons) WriteRgbaPng(path, DrawIcon(size), size);
    if (!webIcons.empty()) WriteWebIcons(webIcons);
    if (!iconSource.empty()) {
      const std::string text = IconSource("kWindowIcon");
      WriteFile(iconSource, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    if (pcxDir.empty() && pngDir.empty() && !plan) return 0;
    const std::vector<Picture> all = DrawAllPictures();
    if (plan) {
      std::fputs(ColourPlan(all, true).c_str(), stdout);
      if (pcxDir.empty() && pngDir.empty()) return 0;
    }
    const Palette palette = BuildPalette(all);
    for (const Picture& p : all) {
      const int w = p.canvas.width(), h = p.canvas.height();
      const std::vector<std::uint8_t> indices = ToIndices(p.canvas, palette);
      if (!pcxDir.empty())
        WriteFile(pcxDir + "/" + p.name + ".pcx", EncodePcx(indices, w, h, palette, p.fieldStyleHeader));
      // Full screens at twice their size; the tiny icons larger so they can be seen.
      if (!pngDir.empty())
        WritePng(pngDir + "/" + p.name + ".png", indices, w, h, palette, w == kScreenW ? 2 : 8);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "draw-pictures: %s\n", e.what());
    return 1;
  }
  return 0;
}
