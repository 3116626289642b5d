// The window and its picture. The machine's screen (through the colour registers, or the text screen
// drawn with our font) is scaled sharp into the largest 4:3 rectangle of the window: a nearest-neighbour
// upscale by a whole factor that covers the rectangle, then a linear scale into it. The last step only
// softens the one-pixel seams, so pixels keep their edges at every window size.
//
// With a graphics card this is a streaming texture, a render target and a linear copy, presented with
// vsync. Without one (no render node, a display server that cannot use one, a software rasteriser
// behind OpenGL, or SDL_RENDER_DRIVER=software) the same picture is computed on the CPU straight into
// the window's surface, which costs a fraction of what emulating the GPU pipeline would; there only
// the rows that changed since the last present are scaled and sent to the display server.
#include "hosts/sdl/sdl_video.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "hosts/sdl/sdl_scaler.h"
#include "hosts/sdl/sdl_settings.h"
#include "hosts/shared/phone_touch.h"
#include "platform/machine.h"
#include "platform/machine_state.h"
#include "platform/screen_image.h"

extern const unsigned char kWindowIcon[1024];  // made at build time by draw-pictures --window-icon

namespace sdlhost {
namespace {

constexpr char kTitle[] = "Korvo Snake";
// The desktop id: the window's class (X11) or app id (Wayland), so docks match it to the desktop entry.
constexpr char kAppId[] = "net.korvosnake.korvo";
constexpr int kMinWidth = 320, kMinHeight = 240;  // 320x200 at a VGA monitor's 4:3
constexpr int kMaxUpscale = 8;                    // bounds the render target's size
constexpr int kTextWidth = pc::kTextColumns * 8, kTextHeight = pc::kTextRows * 16;

struct Video {
  SDL_Window* window = nullptr;
  // The graphics card's way; renderer is null on the CPU's way.
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* graphics = nullptr;  // 320x200 RGBA
  SDL_Texture* text = nullptr;      // 640x400 RGB
  SDL_Texture* upscaled = nullptr;  // the render target
  int upscaledWidth = 0, upscaledHeight = 0;
  bool targets = false;  // the renderer can draw into textures
  // The CPU's way.
  SharpScaler scaler;
  std::vector<uint32_t> source;
  uint32_t colours[256] = {};                 // the colour registers in the surface's format, as last filled
  const SDL_Surface* shownSurface = nullptr;  // the surface drawn last, and its size
  int shownWidth = 0, shownHeight = 0;

  bool dirty = true;
  int pressed = 0;  // the phone's keys drawn pressed (1 << phonetouch::Part)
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

// Whether an OpenGL renderer runs on the CPU (Mesa's rasterisers, as under Xvfb or in a virtual machine).
bool RasterisedOnCpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if (std::strcmp(info.name, "software") == 0) return true;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString ? getString(0x1F01 /* GL_RENDERER */) : nullptr;
  if (!name) return false;
  const char* n = reinterpret_cast<const char*>(name);
  return std::strstr(n, "llvmpipe") || std::strstr(n, "softpipe") || std::strstr(n, "Software Rasterizer") ||
         std::strstr(n, "swrast");
}

// Whether a graphics card may draw for this window: the kernel offers a render node to this user, and
// on X11 the server can hand buffers to clients (DRI3 or DRI2; a virtual frame buffer or a VNC server
// cannot, so OpenGL there is always a rasteriser on the CPU).
bool GpuLikely() {
  bool node = false;
  if (DIR* dri = opendir("/dev/dri")) {
    while (const dirent* entry = readdir(dri))
      if (std::strncmp(entry->d_name, "renderD", 7) == 0 &&
          access((std::string("/dev/dri/") + entry->d_name).c_str(), R_OK | W_OK) == 0)
        node = true;
    closedir(dri);
  }
  if (!node) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(video->window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  // libX11 is already loaded by SDL; it is looked up rather than linked.
  using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  auto query = x11 ? reinterpret_cast<QueryExtension>(dlsym(x11, "XQueryExtension")) : nullptr;
  bool direct = true;
  if (query) {
    int opcode, event, error;
    direct = query(info.info.x11.display, "DRI3", &opcode, &event, &error) ||
             query(info.info.x11.display, "DRI2", &opcode, &event, &error);
  }
  if (x11) dlclose(x11);
  return direct;
}

bool WindowSurfaceUsable() {
  // The window system's own image of the window (shared memory on X11), not a texture of an OpenGL
  // renderer, which on a CPU rasteriser is exactly the cost this way avoids.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Surface* surface = SDL_GetWindowSurface(video->window);
  return surface && surface->format->BytesPerPixel == 4 && surface->format->Rloss == 0 &&
         surface->format->Gloss == 0 && surface->format->Bloss == 0;
}

// The graphics card's renderer when there is a real one; otherwise the CPU's way when the window has a
// 32-bit surface, and SDL's software renderer as the last resort.
bool ChooseRenderer(std::string* error) {
  // A renderer asked for by name (SDL_RENDER_DRIVER) is kept, whatever it runs on; "software" is
  // taken to mean the CPU's way.
  const char* asked = SDL_getenv("SDL_RENDER_DRIVER");
  const bool software = asked && std::strcmp(asked, "software") == 0;
  // Unasked, OpenGL is not even loaded where it could only be a software rasteriser: loading one costs
  // tens of megabytes, a tenth of a second and a crowd of threads before it is thrown away again.
  const bool tryGpu = asked && *asked ? !software : GpuLikely();
  SDL_Renderer* r =
      !tryGpu ? nullptr
              : SDL_CreateRenderer(video->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (r && !(asked && *asked) && RasterisedOnCpu(r)) {
    SDL_DestroyRenderer(r);
    r = nullptr;
  }
  if (!r && WindowSurfaceUsable()) return true;
  if (!r) r = SDL_CreateRenderer(video->window, -1, SDL_RENDERER_SOFTWARE);
  if (!r) {
    *error = SDL_GetError();
    return false;
  }
  video->renderer = r;
  video->graphics =
      SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
  video->text =
      SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, kTextWidth, kTextHeight);
  if (!video->graphics || !video->text) {
    *error = SDL_GetError();
    return false;
  }
  SDL_SetTextureScaleMode(video->graphics, SDL_ScaleModeNearest);
  SDL_SetTextureScaleMode(video->text, SDL_ScaleModeNearest);
  SDL_RendererInfo info;
  video->targets = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_TARGETTEXTURE);
  return true;
}

// Where the picture goes in a w x h drawable, centred: the largest 4:3 rectangle, or with integer
// scaling the largest whole multiple of 320x240 (4:3) or 320x200 (square pixels).
SDL_Rect PictureRect(int w, int h) {
  const Settings& settings = CurrentSettings();
  if (settings.scaling == Scaling::kInteger) {
    const int unitH = settings.squarePixels ? kScreenHeight : kMinHeight;
    const int k = std::max(1, std::min(w / kMinWidth, h / unitH));
    const int pw = kMinWidth * k, ph = unitH * k;
    return {(w - pw) / 2, (h - ph) / 2, pw, ph};
  }
  const int pw = std::min(w, h * 4 / 3);
  const int ph = pw * 3 / 4;
  return {(w - pw) / 2, (h - ph) / 2, pw, ph};
}

// ---- The graphics card's way -------------------------------------------------------------------------

void UpdateTexture(SDL_Texture** source, int* width, int* height) {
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
  const int scale = std::clamp(
      std::max((place.w + sourceWidth - 1) / sourceWidth, (place.h + sourceHeight - 1) / sourceHeight), 1,
      kMaxUpscale);
  const int w = sourceWidth * scale, h = sourceHeight * scale;
  if (video->upscaled && w == video->upscaledWidth && h == video->upscaledHeight) return video->upscaled;
  if (video->upscaled) SDL_DestroyTexture(video->upscaled);
  video->upscaled =
      SDL_CreateTexture(video->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  if (video->upscaled) SDL_SetTextureScaleMode(video->upscaled, SDL_ScaleModeLinear);
  video->upscaledWidth = w;
  video->upscaledHeight = h;
  return video->upscaled;
}

// The pressed look over a key as drawn (outside the machine's screen memory): darker, row by row.
constexpr phonetouch::Part kKeys[] = {phonetouch::Part::kLeftSoftKey, phonetouch::Part::kCentreKey,
                                      phonetouch::Part::kRightSoftKey};

void DrawPressedWithRenderer(SDL_Renderer* r, const SDL_Rect& place) {
  if (!video->pressed) return;
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 100);
  for (phonetouch::Part part : kKeys) {
    if (!(video->pressed & (1 << static_cast<int>(part)))) continue;
    const phonetouch::Box b = phonetouch::BoxOf(part);
    for (int y = b.y1; y <= b.y2; y++) {
      int x1 = b.x2 + 1, x2 = b.x1 - 1;
      for (int x = b.x1; x <= b.x2; x++)
        if (phonetouch::OnDrawnKey(part, x + 0.5, y + 0.5)) x1 = std::min(x1, x), x2 = std::max(x2, x);
      if (x1 > x2) continue;
      const int top = place.y + y * place.h / kScreenHeight,
                bottom = place.y + (y + 1) * place.h / kScreenHeight;
      const SDL_Rect row{place.x + x1 * place.w / kScreenWidth, top, (x2 + 1 - x1) * place.w / kScreenWidth,
                         bottom - top};
      SDL_RenderFillRect(r, &row);
    }
  }
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
}

void DrawPressedOnCpu(uint32_t* origin, int pitch, const SDL_Rect& place, uint32_t alphaMask) {
  for (phonetouch::Part part : kKeys) {
    if (!(video->pressed & (1 << static_cast<int>(part)))) continue;
    const phonetouch::Box b = phonetouch::BoxOf(part);
    const int left = b.x1 * place.w / kScreenWidth, right = (b.x2 + 1) * place.w / kScreenWidth;
    const int top = b.y1 * place.h / kScreenHeight, bottom = (b.y2 + 1) * place.h / kScreenHeight;
    for (int y = top; y < bottom && y < place.h; y++)
      for (int x = left; x < right && x < place.w; x++) {
        const double px = (x + 0.5) * kScreenWidth / place.w, py = (y + 0.5) * kScreenHeight / place.h;
        if (!phonetouch::OnDrawnKey(part, px, py)) continue;
        uint32_t& pixel =
            origin[static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x)];
        pixel = Blend(pixel, alphaMask, 100);
      }
  }
}

void PresentWithRenderer() {
  SDL_Texture* source;
  int width, height;
  UpdateTexture(&source, &width, &height);
  SDL_Renderer* r = video->renderer;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(r, &w, &h);
  const SDL_Rect place = PictureRect(w, h);
  SDL_Texture* upscaled = video->targets ? Upscaled(width, height, place) : nullptr;
  if (upscaled && SDL_SetRenderTarget(r, upscaled) == 0) {
    SDL_RenderCopy(r, source, nullptr, nullptr);
    SDL_SetRenderTarget(r, nullptr);
    source = upscaled;
  }
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  SDL_RenderCopy(r, source, nullptr, &place);
  DrawPressedWithRenderer(r, place);
  SDL_RenderPresent(r);
}

// ---- The CPU's way -----------------------------------------------------------------------------------

// The screen as 32-bit pixels in the surface's own format: all of it, or in graphics mode only source
// rows first..last (the colours are those of the last whole fill).
void FillSource(const SDL_PixelFormat* format, bool whole, int first, int last, int* width, int* height) {
  auto pack = [format](uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint32_t>(r) << format->Rshift | static_cast<uint32_t>(g) << format->Gshift |
           static_cast<uint32_t>(b) << format->Bshift | format->Amask;
  };
  if (pc::machine.videoMode == 0x13) {
    if (whole) {
      const std::array<pc::Rgb, 256> palette = pc::PaletteRgb();
      for (size_t i = 0; i < palette.size(); i++)
        video->colours[i] = pack(palette[i].r, palette[i].g, palette[i].b);
      first = 0, last = kScreenHeight - 1;
    }
    video->source.resize(kFrameBufferSize);
    for (int i = first * kScreenWidth; i < (last + 1) * kScreenWidth; i++)
      video->source[static_cast<size_t>(i)] = video->colours[FrameBuffer[i]];
    *width = kScreenWidth;
    *height = kScreenHeight;
  } else {
    const pc::RgbImage image = pc::RenderScreen();
    video->source.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    for (size_t i = 0; i < video->source.size(); i++)
      video->source[i] = pack(image.rgb[3 * i], image.rgb[3 * i + 1], image.rgb[3 * i + 2]);
    *width = image.width;
    *height = image.height;
  }
}

// Only the rows that changed are scaled and sent: in graphics mode, with the colours, the mode and the
// window as they were, the source rows that differ from the shown frame, in runs; anything else
// redraws the whole window.
void PresentOnCpu() {
  SDL_Surface* surface = SDL_GetWindowSurface(video->window);  // a new one after each resize
  if (!surface) return;
  const pc::Machine& m = pc::machine;
  const bool whole = video->dirty || video->pressed || m.videoMode != 0x13 ||
                     m.videoMode != video->shownMode || m.videoChanges != video->shownChanges ||
                     surface != video->shownSurface || surface->w != video->shownWidth ||
                     surface->h != video->shownHeight;
  // Runs of changed source rows; runs a row or two apart are sent as one.
  std::vector<std::array<int, 2>> runs;
  if (whole) {
    runs.push_back({0, kScreenHeight - 1});
  } else {
    for (int y = 0; y < kScreenHeight; y++) {
      const size_t at = static_cast<size_t>(y) * kScreenWidth;
      if (std::memcmp(FrameBuffer + at, video->shownFrame + at, kScreenWidth) == 0) continue;
      if (!runs.empty() && y - runs.back()[1] <= 3)
        runs.back()[1] = y;
      else
        runs.push_back({y, y});
    }
    if (runs.empty()) return;
  }
  const SDL_Rect place = PictureRect(surface->w, surface->h);
  if (whole) {
    // Black bars around the picture.
    const SDL_Rect bars[4] = {{0, 0, surface->w, place.y},
                              {0, place.y + place.h, surface->w, surface->h - place.y - place.h},
                              {0, place.y, place.x, place.h},
                              {place.x + place.w, place.y, surface->w - place.x - place.w, place.h}};
    const uint32_t black = SDL_MapRGB(surface->format, 0, 0, 0);
    for (const SDL_Rect& bar : bars)
      if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, black);
  }
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  const int pitch = surface->pitch / 4;
  uint32_t* origin = static_cast<uint32_t*>(surface->pixels) + place.y * pitch + place.x;
  std::vector<SDL_Rect> rects;
  int width = 0, height = 0;
  if (whole) {
    FillSource(surface->format, true, 0, 0, &width, &height);
    video->scaler.Scale(video->source.data(), width, height, origin, place.w, place.h, pitch);
    DrawPressedOnCpu(origin, pitch, place, surface->format->Amask);
  } else {
    for (const auto& run : runs) {
      FillSource(surface->format, false, run[0], run[1], &width, &height);
      int first = 0, last = -1;
      video->scaler.ScaleRows(video->source.data(), width, height, origin, place.w, place.h, pitch, run[0],
                              run[1], &first, &last);
      if (first <= last) rects.push_back({place.x, place.y + first, place.w, last - first + 1});
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (whole)
    SDL_UpdateWindowSurface(video->window);
  else if (!rects.empty())
    SDL_UpdateWindowSurfaceRects(video->window, rects.data(), static_cast<int>(rects.size()));
  video->shownSurface = surface;
  video->shownWidth = surface->w;
  video->shownHeight = surface->h;
}

void Remember() {
  video->shownMode = pc::machine.videoMode;
  video->shownChanges = pc::machine.videoChanges;
  std::memcpy(video->shownFrame, FrameBuffer, sizeof video->shownFrame);
  video->dirty = false;
}

// The icon the picture generator drew (16x16 RGBA), shown at 64x64 with its hard pixels.
void SetIcon(SDL_Window* window) {
  constexpr int kGrid = 16, kScale = 4, kSize = kGrid * kScale;
  static uint8_t pixels[kSize * kSize * 4];
  for (int y = 0; y < kSize; y++)
    for (int x = 0; x < kSize; x++)
      std::memcpy(&pixels[(y * kSize + x) * 4], &kWindowIcon[((y / kScale) * kGrid + x / kScale) * 4], 4);
  SDL_Surface* icon =
      SDL_CreateRGBSurfaceWithFormatFrom(pixels, kSize, kSize, 32, kSize * 4, SDL_PIXELFORMAT_RGBA32);
  if (!icon) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace

bool OpenVideo(std::string* error) {
  // Our own handlers for SIGINT, SIGTERM and SIGHUP, not SDL's (see sdl_host.cpp).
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
  // Only the display servers the environment names are tried: a failed probe of another one prints
  // its own complaint (Wayland's about XDG_RUNTIME_DIR, for one) on standard error.
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  const char* runtimeDir = SDL_getenv("XDG_RUNTIME_DIR");
  const bool waylandUsable = wayland && *wayland && (wayland[0] == '/' || (runtimeDir && *runtimeDir));
  const char* x11 = SDL_getenv("DISPLAY");
  const bool x11Named = x11 && *x11;
  if (!driverAsked) {
    if (!waylandUsable && !x11Named) {
      *error = "no display (WAYLAND_DISPLAY is set, XDG_RUNTIME_DIR is not)";
      return false;
    }
    // Over an empty SDL_VIDEODRIVER too, which the environment's value would otherwise be.
    const char* drivers = waylandUsable && x11Named ? "wayland,x11" : waylandUsable ? "wayland" : "x11";
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers, SDL_HINT_OVERRIDE);
  }
  // Unless the environment names another class.
  setenv("SDL_VIDEO_X11_WMCLASS", kAppId, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", kAppId, 0);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = driverAsked || waylandUsable ? std::string(SDL_GetError())
                                          : std::string("no display server answers at DISPLAY=") + x11;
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
  video = new Video;
  const int scale = StartScale();
  // Full screen from the start, when the settings ask, rather than a window that then grows.
  video->fullscreen = CurrentSettings().fullscreen;
  video->window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kMinWidth * scale,
                                   kMinHeight * scale,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                       (video->fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
  if (!video->window) *error = SDL_GetError();
  if (!video->window || !ChooseRenderer(error)) {
    CloseVideo();
    return false;
  }
  SDL_SetWindowMinimumSize(video->window, kMinWidth, kMinHeight);
  SetIcon(video->window);
  return true;
}

void CloseVideo() {
  if (!video) return;
  if (video->upscaled) SDL_DestroyTexture(video->upscaled);
  if (video->graphics) SDL_DestroyTexture(video->graphics);
  if (video->text) SDL_DestroyTexture(video->text);
  if (video->renderer) SDL_DestroyRenderer(video->renderer);
  if (video->window) SDL_DestroyWindow(video->window);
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
  // Nothing to see while minimised, and a vsync'd present may block there; the window is drawn again
  // when it comes back (its restore and expose events mark it dirty).
  if (SDL_GetWindowFlags(video->window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) {
    Remember();
    return;
  }
  if (video->renderer)
    PresentWithRenderer();
  else
    PresentOnCpu();
  Remember();
}

void MarkDirty() { video->dirty = true; }

void SetPressedKeys(int mask) {
  if (!video || mask == video->pressed) return;
  video->pressed = mask;
  video->dirty = true;
}

void SetTitle(const std::string& suffix) {
  SDL_SetWindowTitle(video->window, (std::string(kTitle) + suffix).c_str());
}

void ToggleFullscreen() {
  video->fullscreen = !video->fullscreen;
  SDL_SetWindowFullscreen(video->window, video->fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  video->dirty = true;
}

bool WindowToPicture(double windowX, double windowY, double* x, double* y) {
  int w, h, pw, ph;
  SDL_GetWindowSize(video->window, &w, &h);
  SDL_GetWindowSizeInPixels(video->window, &pw, &ph);
  if (w <= 0 || h <= 0) return false;
  const SDL_Rect place = PictureRect(pw, ph);
  if (place.w <= 0 || place.h <= 0) return false;
  *x = (windowX * pw / w - place.x) * kScreenWidth / place.w;
  *y = (windowY * ph / h - place.y) * kScreenHeight / place.h;
  return true;
}

bool WindowAway(bool focusCounts) {
  const Uint32 flags = SDL_GetWindowFlags(video->window);
  if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) return true;
  return focusCounts && !(flags & SDL_WINDOW_INPUT_FOCUS);
}

namespace {

void (*displayLost)(const char*) = nullptr;

int OnBrokenConnection(Display* display) {
  displayLost(DisplayString(display));
  return 0;  // never reached: displayLost ends the process
}

}  // namespace

// Xlib's own handler of a broken connection prints its line and calls exit from inside Xlib, which
// runs the static destructors while the program's threads still run (an abort), and ends the session
// without its last lines. SDL leaves that handler in place. An I/O error handler may not return (Xlib
// would exit after it), so ours hands the end to the host, which finishes the session and _exits.
void WatchDisplay(void (*lost)(const char* display)) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(video->window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  // The libX11 that SDL loaded: looked up, as for GpuLikely, so the build needs no X11 library of its own.
  using Handler = int (*)(Display*);
  using SetHandler = Handler (*)(Handler);
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  auto set = x11 ? reinterpret_cast<SetHandler>(dlsym(x11, "XSetIOErrorHandler")) : nullptr;
  if (set) {
    displayLost = lost;
    set(OnBrokenConnection);
  }
  if (x11) dlclose(x11);
}

int DisplayConnection() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!video || !SDL_GetWindowWMInfo(video->window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
  return ConnectionNumber(info.info.x11.display);
}

uint64_t RefreshPeriodUs() {
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(video->window);
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0) return 16'667;
  return 1'000'000 / static_cast<uint64_t>(mode.refresh_rate);
}

}  // namespace sdlhost
