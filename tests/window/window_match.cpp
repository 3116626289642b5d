// window_match: waits until an X window shows a reference picture (a headless frame) scaled the way the
// window host scales it: the largest centred 4:3 place, each source pixel compared at its centre.
//
//   window_match WINDOW REFERENCE.png TIMEOUT_S [--rows FIRST LAST] [--place X Y W H] [--save LAST_SHOT.png]
//   window_match --close WINDOW     asks the window to close, as a window manager's close button does
//   window_match --frames RECORDING FRAME_LOG
//                                    replays a window session's recording on the headless host and
//                                    checks each frame of the window's KORVO_FRAME_LOG against the
//                                    headless screen at the same machine time
//
// Exit 0 when a shot matches, 1 when none did before the timeout (the last shot is saved if asked), 2 on
// a usage or file error. --rows limits the comparison to the reference's rows FIRST..LAST; --place
// gives the picture's rectangle in the window (for integer scaling) instead of the largest 4:3 one.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "hosts/headless/headless_options.h"
#include "hosts/headless/headless_replay.h"
#include "hosts/headless/media_files.h"
#include "hosts/headless/recording.h"
#include "hosts/headless/script.h"
#include "hosts/headless/verify.h"
#include "platform/file_host.h"
#include "platform/screen_image.h"
#include "shell/program.h"

namespace {

using Image = pc::RgbImage;

const uint8_t* At(const Image& image, int x, int y) {
  return &image.rgb[static_cast<size_t>((y * image.width + x) * 3)];
}

int Shift(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) mask >>= 1, s++;
  return s;
}

bool Grab(Display* display, Window window, Image* shot) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
  XImage* x = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                        static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!x) return false;
  shot->width = attributes.width;
  shot->height = attributes.height;
  shot->rgb.resize(static_cast<size_t>(shot->width * shot->height * 3));
  const int rs = Shift(x->red_mask), gs = Shift(x->green_mask), bs = Shift(x->blue_mask);
  for (int y = 0; y < shot->height; y++)
    for (int col = 0; col < shot->width; col++) {
      const unsigned long p = XGetPixel(x, col, y);
      uint8_t* out = &shot->rgb[static_cast<size_t>((y * shot->width + col) * 3)];
      out[0] = static_cast<uint8_t>((p & x->red_mask) >> rs);
      out[1] = static_cast<uint8_t>((p & x->green_mask) >> gs);
      out[2] = static_cast<uint8_t>((p & x->blue_mask) >> bs);
    }
  XDestroyImage(x);
  return true;
}

struct Result {
  long compared = 0, differing = 0;
  int worst = 0;
};

// Each reference pixel against the window pixel at its centre. A pixel differs when a channel is off by
// more than the linear filter's rounding could make it.
// place: x, y, width, height of the picture in the window; a width of 0 means the largest centred 4:3
// rectangle, where the sharp scaling puts it.
Result Compare(const Image& shot, const Image& ref, int firstRow, int lastRow, const int place[4]) {
  int pw = std::min(shot.width, shot.height * 4 / 3), ph = pw * 3 / 4;
  int ox = (shot.width - pw) / 2, oy = (shot.height - ph) / 2;
  if (place[2] > 0) ox = place[0], oy = place[1], pw = place[2], ph = place[3];
  Result r;
  for (int y = firstRow; y <= lastRow; y++)
    for (int x = 0; x < ref.width; x++) {
      const int sx = ox + static_cast<int>((x + 0.5) * pw / ref.width);
      const int sy = oy + static_cast<int>((y + 0.5) * ph / ref.height);
      const uint8_t* a = At(shot, sx, sy);
      const uint8_t* b = At(ref, x, y);
      int d = 0;
      for (int c = 0; c < 3; c++) d = std::max(d, std::abs(a[c] - b[c]));
      r.compared++;
      r.worst = std::max(r.worst, d);
      if (d > 12) r.differing++;
    }
  return r;
}

// WM_DELETE_WINDOW, the message a window manager sends when its close button is pressed.
int Close(const char* id) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 2;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::strtoul(id, nullptr, 0);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event) != 0;
  XCloseDisplay(display);
  return sent ? 0 : 1;
}

std::string ReadFile(const char* path, bool* ok) {
  std::string text;
  FILE* f = std::fopen(path, "rb");
  *ok = f != nullptr;
  if (!f) return text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  return text;
}

// The same hash as the window's frame log.
uint64_t ScreenHash() {
  const pc::RgbImage image = pc::RenderScreen();
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint8_t b : image.rgb) hash = (hash ^ b) * 0x100000001b3ull;
  return hash;
}

int Frames(const char* recordingPath, const char* logPath) {
  bool recordingRead, logRead;
  const std::string recording = ReadFile(recordingPath, &recordingRead), log = ReadFile(logPath, &logRead);
  if (!recordingRead || !logRead) {
    std::fprintf(stderr, "window_match: cannot read %s or %s\n", recordingPath, logPath);
    return 2;
  }
  headless::Recording read;
  std::string error;
  if (!headless::ReadRecording(recording, &read, &error)) {
    std::fprintf(stderr, "window_match: %s: %s\n", recordingPath, error.c_str());
    return 2;
  }
  headless::Start(read.startHundredths);
  headless::StopOnMissingKey(true);
  headless::ScheduleScript(read.lines, nullptr);
  // The recording's file results, as korvo-headless and the window's replay give them.
  headless::ReplayCheck files(read.files, headless::HoldsFileResults(read.header, read.files));
  if (headless::HoldsFileResults(read.header, read.files)) {
    headless::StopOnDivergence(files);
    pc::SetFileHost(&files);
  }
  struct Frame {
    unsigned long long ms, hash;
    bool seen = false;
  };
  std::vector<Frame> frames;
  for (size_t at = 0; at < log.size();) {
    Frame f{};
    if (std::sscanf(log.c_str() + at, "%llu %llx", &f.ms, &f.hash) == 2) frames.push_back(f);
    at = log.find('\n', at);
    if (at == std::string::npos) break;
    at++;
  }
  long differing = 0;
  for (Frame& f : frames)
    headless::CallAt(f.ms, [&f, &differing] {
      f.seen = true;
      const uint64_t hash = ScreenHash();
      if (hash != f.hash && differing++ < 10)
        std::fprintf(stderr, "window_match: the window's frame at %llu ms differs from the headless one\n",
                     f.ms);
    });
  const headless::Outcome outcome = headless::Run([] { RunProgram(); });
  long unseen = 0;
  for (const Frame& f : frames) unseen += !f.seen;
  std::printf(
      "window_match: %zu frames of the window compared with the headless run (exit %d): %ld differ, %ld "
      "after its end\n",
      frames.size(), outcome.exitCode, differing, unseen);
  return frames.empty() || differing || unseen ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--close") == 0) return Close(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--frames") == 0) return Frames(argv[2], argv[3]);
  if (argc < 4) {
    std::fputs(
        "usage: window_match WINDOW REFERENCE.png TIMEOUT_S [--rows FIRST LAST] [--place X Y W H] [--save "
        "FILE.png]\n",
        stderr);
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  Image ref;
  if (!pc::ReadPng(argv[2], &ref)) {
    std::fprintf(stderr, "window_match: cannot read %s\n", argv[2]);
    return 2;
  }
  const double timeoutS = std::atof(argv[3]);
  int firstRow = 0, lastRow = ref.height - 1;
  std::string save;
  int place[4] = {0, 0, 0, 0};
  for (int i = 4; i < argc; i++) {
    if (std::strcmp(argv[i], "--rows") == 0 && i + 2 < argc) {
      firstRow = std::clamp(std::atoi(argv[i + 1]), 0, ref.height - 1);
      lastRow = std::clamp(std::atoi(argv[i + 2]), firstRow, ref.height - 1);
      i += 2;
    } else if (std::strcmp(argv[i], "--place") == 0 && i + 4 < argc) {
      for (int k = 0; k < 4; k++) place[k] = std::atoi(argv[i + 1 + k]);
      i += 4;
    } else if (std::strcmp(argv[i], "--save") == 0 && i + 1 < argc) {
      save = argv[++i];
    } else {
      std::fprintf(stderr, "window_match: bad argument %s\n", argv[i]);
      return 2;
    }
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fputs("window_match: no display\n", stderr);
    return 2;
  }
  // A match allows a few stray pixels (0.2%): the linear pass may touch a pixel's centre at small sizes.
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutS);
  Image shot;
  Result last;
  bool grabbed = false, matched = false;
  for (;;) {
    if (Grab(display, window, &shot)) {
      grabbed = true;
      last = Compare(shot, ref, firstRow, lastRow, place);
      matched = last.differing * 500 <= last.compared;
    }
    if (matched || std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  XCloseDisplay(display);
  if (matched) {
    std::printf("window_match: %s matches (%ld of %ld pixels differ)\n", argv[2], last.differing,
                last.compared);
    return 0;
  }
  if (!grabbed) {
    std::fprintf(stderr, "window_match: window %s could not be read\n", argv[1]);
  } else {
    std::fprintf(stderr,
                 "window_match: %s not shown: %ld of %ld pixels differ (worst by %d) in a %dx%d window\n",
                 argv[2], last.differing, last.compared, last.worst, shot.width, shot.height);
    std::string error;
    if (!save.empty() && pc::WritePng(save, shot, &error))
      std::fprintf(stderr, "window_match: last shot in %s\n", save.c_str());
  }
  return 1;
}
