// The window and its picture: the machine's screen through the colour registers (or the text screen
// drawn with our font) into a streaming texture, a nearest-neighbour integer upscale into a render
// target at least as large as the picture's place in the window, then a linear scale into that place.
// The last step only softens the one-pixel seams, so pixels stay sharp at every window size.
#include "platform/host_sdl_video.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/machine.h"
#include "platform/machine_state.h"
#include "platform/screen_image.h"

namespace sdlhost {
namespace {

constexpr char kTitle[] = "Korvo Snake";
constexpr int kMinWidth = 320, kMinHeight = 240;  // 320x200 at a VGA monitor's 4:3
constexpr int kMaxUpscale = 8;                    // bounds the render target's size

struct Video {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* graphics = nullptr;  // 320x200 RGBA
  SDL_Texture* text = nullptr;      // 640x400 RGB
  SDL_Texture* upscaled = nullptr;  // the render target
  int upscaledWidth = 0, upscaledHeight = 0;
  bool targets = false;  // the renderer can draw into textures
  bool dirty = true;
  bool fullscreen = false;
  // What the window shows now.
  uint8_t shownMode = 0xFF;
  uint32_t shownChanges = 0;
  uint8_t shownFrame[kFrameBufferSize] = {};
  std::vector<uint8_t> rgba = std::vector<uint8_t>(kFrameBufferSize * 4);
};
Video* video = nullptr;

// The largest whole multiple of 320x240 that leaves a comfortable margin on the desktop.
int StartScale() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 2;
  const int scale = std::min(usable.w * 85 / 100 / kMinWidth, usable.h * 85 / 100 / kMinHeight);
  return std::max(scale, 1);
}

SDL_Renderer* CreateRenderer(SDL_Window* window) {
  SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!r) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  return r;
}

// Where the picture goes in the window's drawable area: the largest 4:3 rectangle, centred.
SDL_Rect PictureRect() {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(video->renderer, &w, &h);
  int pw = std::min(w, h * 4 / 3);
  int ph = pw * 3 / 4;
  return {(w - pw) / 2, (h - ph) / 2, pw, ph};
}

void UpdateSource(SDL_Texture** source, int* width, int* height) {
  if (pc::machine.videoMode == 0x13) {
    pc::RenderGraphicsRgba(video->rgba.data());
    SDL_UpdateTexture(video->graphics, nullptr, video->rgba.data(), kScreenWidth * 4);
    *source = video->graphics;
    *width = kScreenWidth;
    *height = kScreenHeight;
  } else {
    const pc::RgbImage image = pc::RenderScreen();
    SDL_UpdateTexture(video->text, nullptr, image.rgb.data(), image.width * 3);
    *source = video->text;
    *width = image.width;
    *height = image.height;
  }
}

// The render target for an integer upscale of the source that covers the picture's place.
SDL_Texture* Upscaled(int sourceWidth, int sourceHeight, const SDL_Rect& place) {
  const int scale = std::clamp(std::max((place.w + sourceWidth - 1) / sourceWidth,
                                        (place.h + sourceHeight - 1) / sourceHeight),
                               1, kMaxUpscale);
  const int w = sourceWidth * scale, h = sourceHeight * scale;
  if (video->upscaled && w == video->upscaledWidth && h == video->upscaledHeight) return video->upscaled;
  if (video->upscaled) SDL_DestroyTexture(video->upscaled);
  video->upscaled = SDL_CreateTexture(video->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  if (video->upscaled) SDL_SetTextureScaleMode(video->upscaled, SDL_ScaleModeLinear);
  video->upscaledWidth = w;
  video->upscaledHeight = h;
  return video->upscaled;
}

void Remember() {
  video->shownMode = pc::machine.videoMode;
  video->shownChanges = pc::machine.videoChanges;
  std::memcpy(video->shownFrame, FrameBuffer, sizeof video->shownFrame);
  video->dirty = false;
}

}  // namespace

bool OpenVideo(std::string* error) {
  // Our own handlers for SIGINT and SIGTERM, not SDL's (see host_sdl.cpp).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Keep the desktop's compositor running: a windowed game should not switch it off.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // No display to talk to: say so plainly, before SDL's drivers try and print their own complaints.
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  const bool driverAsked = asked && *asked;
  if (!driverAsked && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) {
    *error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = SDL_GetError();
    return false;
  }
  // Without a display SDL falls back to drawing into memory, where nobody sees the game; those drivers
  // are for whoever asks for them by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && !driverAsked && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"))) {
    *error = "no display found";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  auto v = std::make_unique<Video>();
  const int scale = StartScale();
  v->window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kMinWidth * scale,
                               kMinHeight * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (v->window) v->renderer = CreateRenderer(v->window);
  if (v->renderer) {
    v->graphics = SDL_CreateTexture(v->renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                    kScreenWidth, kScreenHeight);
    v->text = SDL_CreateTexture(v->renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                pc::kTextColumns * 8, pc::kTextRows * 16);
  }
  if (!v->graphics || !v->text) {
    *error = SDL_GetError();
    if (v->renderer) SDL_DestroyRenderer(v->renderer);
    if (v->window) SDL_DestroyWindow(v->window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SDL_SetWindowMinimumSize(v->window, kMinWidth, kMinHeight);
  SDL_SetTextureScaleMode(v->graphics, SDL_ScaleModeNearest);
  SDL_SetTextureScaleMode(v->text, SDL_ScaleModeNearest);
  SDL_RendererInfo info;
  v->targets = SDL_GetRendererInfo(v->renderer, &info) == 0 && (info.flags & SDL_RENDERER_TARGETTEXTURE);
  video = v.release();
  return true;
}

void CloseVideo() {
  if (!video) return;
  if (video->upscaled) SDL_DestroyTexture(video->upscaled);
  SDL_DestroyTexture(video->graphics);
  SDL_DestroyTexture(video->text);
  SDL_DestroyRenderer(video->renderer);
  SDL_DestroyWindow(video->window);
  delete video;
  video = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool FrameChanged() {
  const pc::Machine& m = pc::machine;
  if (video->dirty || m.videoMode != video->shownMode || m.videoChanges != video->shownChanges) return true;
  return m.videoMode == 0x13 && std::memcmp(video->shownFrame, FrameBuffer, sizeof video->shownFrame) != 0;
}

void Present() {
  SDL_Texture* source;
  int width, height;
  UpdateSource(&source, &width, &height);
  const SDL_Rect place = PictureRect();
  SDL_Renderer* r = video->renderer;
  SDL_Texture* upscaled = video->targets ? Upscaled(width, height, place) : nullptr;
  if (upscaled && SDL_SetRenderTarget(r, upscaled) == 0) {
    SDL_RenderCopy(r, source, nullptr, nullptr);
    SDL_SetRenderTarget(r, nullptr);
    source = upscaled;
  }
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  SDL_RenderCopy(r, source, nullptr, &place);
  SDL_RenderPresent(r);
  Remember();
}

void MarkDirty() { video->dirty = true; }

void ToggleFullscreen() {
  video->fullscreen = !video->fullscreen;
  SDL_SetWindowFullscreen(video->window, video->fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  video->dirty = true;
}

uint64_t RefreshPeriodUs() {
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(video->window);
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0) return 16'667;
  return 1'000'000 / static_cast<uint64_t>(mode.refresh_rate);
}

uint32_t WindowId() { return SDL_GetWindowID(video->window); }

}  // namespace sdlhost
