// The animated GIF of a run (see gif_writer.h), with giflib. A frame is held only until the screen next
// changes, when its duration is known; GIF counts hundredths, so each frame lasts from the hundredth its
// start falls in to the one its end falls in, and the durations add up to the run's length. A frame
// shorter than that is never seen and is not written; the next one covers what it changed.
#include "hosts/headless/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/machine.h"
#include "platform/machine_state.h"

namespace pc {
namespace {

constexpr uint16_t kLongestDelay = 65535;  // hundredths; a longer frame goes on in blank frames

int Write(GifFileType* gif, const GifByteType* data, int size) {
  auto* file = static_cast<OutputFile*>(gif->UserData);
  return file->Write(data, static_cast<size_t>(size)) ? size : 0;
}

bool SameRgb(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

bool SamePalette(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameRgb);
}

ColorMapObject* MapOf(const std::vector<Rgb>& palette) {
  std::vector<GifColorType> colours;
  for (const Rgb& c : palette) colours.push_back({c.r, c.g, c.b});
  return GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
}

}  // namespace

bool GifWriter::Open(const std::string& path, int scale, std::string* error) {
  width_ = 320 * scale;
  height_ = 240 * scale;
  if (!file_.Open(path, error)) return false;
  int code = 0;
  gif_ = EGifOpen(&file_, Write, &code);
  if (!gif_) {
    *error = path + ": " + GifErrorString(code);
    file_.Abandon();
    return false;
  }
  EGifSetGifVersion(static_cast<GifFileType*>(gif_), true);
  return true;
}

GifWriter::~GifWriter() {
  if (gif_) {
    int code;
    EGifCloseFile(static_cast<GifFileType*>(gif_), &code);
  }
}

bool GifWriter::Changed() const {
  if (machine.videoMode != mode_) return true;
  if (mode_ == 0x13)
    return std::memcmp(frame_.data(), FrameBuffer, sizeof FrameBuffer) != 0 ||
           std::memcmp(dac_.data(), machine.dac, sizeof machine.dac) != 0;
  return std::memcmp(text_.data(), machine.text, sizeof machine.text) != 0;
}

void GifWriter::Capture(Screen* screen) const {
  if (machine.videoMode == 0x13) {
    const auto palette = PaletteRgb();
    screen->palette.assign(palette.begin(), palette.end());
    screen->width = kScreenWidth;
    screen->height = kScreenHeight;
    screen->index.assign(FrameBuffer, FrameBuffer + sizeof FrameBuffer);
    return;
  }
  screen->palette.clear();
  for (const auto& c : kTextPalette) screen->palette.push_back(RegisterRgb(c));
  screen->width = kTextColumns * 8;
  screen->height = kTextRows * 16;
  screen->index = RenderTextIndices();
}

void GifWriter::Observe(uint64_t timeUs) {
  if (!gif_ || (pending_ && !Changed())) return;
  if (pending_) Emit(pendingScreen_, pendingUs_, timeUs, false);
  mode_ = machine.videoMode;
  frame_.assign(FrameBuffer, FrameBuffer + sizeof FrameBuffer);
  dac_.assign(&machine.dac[0][0], &machine.dac[0][0] + sizeof machine.dac);
  text_.assign(reinterpret_cast<const uint8_t*>(machine.text),
               reinterpret_cast<const uint8_t*>(machine.text) + sizeof machine.text);
  Capture(&pendingScreen_);
  pendingUs_ = timeUs;
  pending_ = true;
}

void GifWriter::WriteImage(int left, int top, int w, int h, const Screen& screen, uint16_t delay) {
  auto* gif = static_cast<GifFileType*>(gif_);
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;  // the next frame draws over this one
  control.UserInputFlag = false;
  control.DelayTime = delay;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  ColorMapObject* local = SamePalette(screen.palette, globalPalette_) ? nullptr : MapOf(screen.palette);
  bool ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
            EGifPutImageDesc(gif, left, top, w, h, false, local) == GIF_OK;
  // Each picture pixel takes the machine pixel at its place: sharp blocks, rows 1.2 times as tall.
  std::vector<GifPixelType> row(static_cast<size_t>(w));
  for (int y = top; ok && y < top + h; y++) {
    const size_t sy =
        static_cast<size_t>(y) * static_cast<size_t>(screen.height) / static_cast<size_t>(height_);
    for (int x = 0; x < w; x++)
      row[static_cast<size_t>(x)] =
          screen.index[sy * static_cast<size_t>(screen.width) + static_cast<size_t>(left + x) *
                                                                    static_cast<size_t>(screen.width) /
                                                                    static_cast<size_t>(width_)];
    ok = EGifPutLine(gif, row.data(), w) == GIF_OK;
  }
  if (local) GifFreeMapObject(local);
  if (!ok) failed_ = true;
}

void GifWriter::Emit(const Screen& screen, uint64_t startUs, uint64_t endUs, bool last) {
  uint64_t delay = endUs / 10'000 - startUs / 10'000;
  if (delay == 0 && !last) return;  // shown for no hundredth: nobody would see it
  if (delay == 0) delay = 1;        // the run's last picture is seen at least once
  auto* gif = static_cast<GifFileType*>(gif_);
  if (!anyWritten_) {
    globalPalette_ = screen.palette;
    ColorMapObject* global = MapOf(globalPalette_);
    // Played in a loop (the application extension browsers read for that).
    static const GifByteType kLoop[] = {1, 0, 0};
    if (EGifPutScreenDesc(gif, width_, height_, 8, 0, global) != GIF_OK ||
        EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") != GIF_OK ||
        EGifPutExtensionBlock(gif, 3, kLoop) != GIF_OK || EGifPutExtensionTrailer(gif) != GIF_OK)
      failed_ = true;
    GifFreeMapObject(global);
  }
  // The machine pixels that differ from what is shown (all of them at first, or after a change of mode),
  // then the picture's rectangle that shows them.
  int left = width_, top = height_, right = -1, bottom = -1;
  if (!anyWritten_ || screen.width != shown_.width || screen.height != shown_.height) {
    left = top = 0, right = width_ - 1, bottom = height_ - 1;
  } else {
    const bool samePalette = SamePalette(screen.palette, shown_.palette);
    int x0 = screen.width, y0 = screen.height, x1 = -1, y1 = -1;
    for (int y = 0; y < screen.height; y++) {
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(screen.width);
      const uint8_t* a = &screen.index[at];
      const uint8_t* b = &shown_.index[at];
      if (samePalette && std::memcmp(a, b, static_cast<size_t>(screen.width)) == 0) continue;
      for (int x = 0; x < screen.width; x++) {
        if (samePalette ? a[x] == b[x] : SameRgb(screen.palette[a[x]], shown_.palette[b[x]])) continue;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    }
    if (x1 >= 0) {
      auto from = [](int s, int out, int in) { return (s * out + in - 1) / in; };  // first picture pixel of s
      left = from(x0, width_, screen.width), right = from(x1 + 1, width_, screen.width) - 1;
      top = from(y0, height_, screen.height), bottom = from(y1 + 1, height_, screen.height) - 1;
    }
  }
  if (right < 0) left = top = right = bottom = 0;  // nothing changed: one pixel, as it is, for the time
  shown_ = screen;
  anyWritten_ = true;
  WriteImage(left, top, right - left + 1, bottom - top + 1, screen,
             static_cast<uint16_t>(std::min<uint64_t>(delay, kLongestDelay)));
  for (delay -= std::min<uint64_t>(delay, kLongestDelay); delay > 0;
       delay -= std::min<uint64_t>(delay, kLongestDelay))
    WriteImage(0, 0, 1, 1, screen, static_cast<uint16_t>(std::min<uint64_t>(delay, kLongestDelay)));
}

bool GifWriter::Finish(uint64_t endUs, std::string* error) {
  if (!gif_) return false;
  Observe(endUs);
  Emit(pendingScreen_, pendingUs_, endUs, true);
  int code = 0;
  const bool closed = EGifCloseFile(static_cast<GifFileType*>(gif_), &code) == GIF_OK;
  gif_ = nullptr;
  if (failed_ || !closed) {
    file_.Abandon();
    *error = "the GIF could not be written (" + std::string(GifErrorString(code)) + ")";
    return false;
  }
  return file_.Commit(error);
}

}  // namespace pc
