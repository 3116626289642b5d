// korvo-headless --gif: the run as an animated GIF, written while it runs. One frame per change of the
// screen, each shown for its own time, as the rectangle that changed; the palette of a frame is the
// colour registers (or the text colours) as they stood, carried by the frame when it is not the first
// frame's. The picture is the window's: 4:3, each machine pixel a sharp block.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "hosts/headless/media_files.h"
#include "platform/screen_image.h"

namespace pc {

class GifWriter {
 public:
  // scale N: a picture of 320N x 240N.
  bool Open(const std::string& path, int scale, std::string* error);
  // The screen as it stands now shows from machine time timeUs on.
  void Observe(uint64_t timeUs);
  // The run ended at endUs: the last frame, then the file is put in place.
  bool Finish(uint64_t endUs, std::string* error);
  ~GifWriter();

 private:
  // The screen at the machine's own resolution: 320x200 through the registers, or the text screen's
  // 640x400 in the 16 text colours.
  struct Screen {
    int width = 0, height = 0;
    std::vector<uint8_t> index;
    std::vector<Rgb> palette;
  };
  bool Changed() const;
  void Capture(Screen* screen) const;
  void Emit(const Screen& screen, uint64_t startUs, uint64_t endUs, bool last);
  // Writes the picture's rectangle (in picture pixels) from the screen.
  void WriteImage(int left, int top, int w, int h, const Screen& screen, uint16_t delay);

  OutputFile file_;
  void* gif_ = nullptr;  // GifFileType
  bool failed_ = false;
  int width_ = 0, height_ = 0;
  std::vector<Rgb> globalPalette_;
  // What the machine showed when last observed, to notice a change cheaply.
  uint8_t mode_ = 0xFF;
  std::vector<uint8_t> frame_, dac_, text_;
  // The frame waiting for its end, and the last one written.
  bool pending_ = false;
  Screen pendingScreen_;
  uint64_t pendingUs_ = 0;
  Screen shown_;
  bool anyWritten_ = false;
};

}  // namespace pc
