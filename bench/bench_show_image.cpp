// ShowImage on the real full-screen menu picture, beside what a user might take instead to decode
// the same PCX bytes (SDL2_image's PCX loader into an 8-bit surface) and a plain 64,000-byte memcpy,
// the floor for anything that fills the screen. At the end it prints the ratios from the same run.
//
//   bench_show_image [benchmark options]   timings, then peer / ours and ours / memcpy
//   bench_show_image --calls=N             only N calls of each, for instruction counts under
//                                          valgrind --tool=callgrind (see bench/README.md)
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "assets/images.h"
#include "platform/machine.h"
#include "screen/image.h"

namespace {

alignas(64) uint8_t target[kFrameBufferSize];
alignas(64) uint8_t source[kFrameBufferSize];

// One call of each contender; noinline so that callgrind can count each one on its own.
[[gnu::noinline]] void OursWithPalette() { ShowImage(0, 0, MenuImage, target, 1); }
[[gnu::noinline]] void OursWithoutPalette() { ShowImage(0, 0, MenuImage, target, 0); }

[[gnu::noinline]] void PeerLoadPcx() {
  SDL_RWops* rw = SDL_RWFromConstMem(MenuImage.bytes, static_cast<int>(MenuImage.size));
  SDL_Surface* surface = IMG_LoadPCX_RW(rw);
  SDL_RWclose(rw);
  if (!surface) {
    std::fprintf(stderr, "IMG_LoadPCX_RW failed: %s\n", IMG_GetError());
    std::exit(1);
  }
  benchmark::DoNotOptimize(surface->pixels);
  SDL_FreeSurface(surface);
}

[[gnu::noinline]] void CopyFloor() {
  std::memcpy(target, source, sizeof target);
  benchmark::ClobberMemory();
}

void BM_ShowImage_Palette(benchmark::State& state) {
  for (auto _ : state) {
    OursWithPalette();
    benchmark::ClobberMemory();
  }
}
void BM_ShowImage_NoPalette(benchmark::State& state) {
  for (auto _ : state) {
    OursWithoutPalette();
    benchmark::ClobberMemory();
  }
}
void BM_SDL2Image_LoadPCX(benchmark::State& state) {
  for (auto _ : state) PeerLoadPcx();
}
void BM_Memcpy64000(benchmark::State& state) {
  for (auto _ : state) CopyFloor();
}
BENCHMARK(BM_ShowImage_Palette);
BENCHMARK(BM_ShowImage_NoPalette);
BENCHMARK(BM_SDL2Image_LoadPCX);
BENCHMARK(BM_Memcpy64000);

// The peer must be doing the same work: same size, 8 bits a pixel, and the same pixels.
void CheckPeerDecodesTheSamePicture() {
  ShowImage(0, 0, MenuImage, target, 0);
  SDL_RWops* rw = SDL_RWFromConstMem(MenuImage.bytes, static_cast<int>(MenuImage.size));
  SDL_Surface* s = IMG_LoadPCX_RW(rw);
  SDL_RWclose(rw);
  if (!s) {
    std::fprintf(stderr, "IMG_LoadPCX_RW failed: %s\n", IMG_GetError());
    std::exit(1);
  }
  int differ = 0;
  if (s->w == kScreenWidth && s->h == kScreenHeight && s->format->BitsPerPixel == 8) {
    for (int y = 0; y < s->h; y++) {
      const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
      for (int x = 0; x < s->w; x++) differ += row[x] != target[y * kScreenWidth + x];
    }
  }
  std::printf("menu picture: %u bytes; peer surface %dx%d, %d bits a pixel, %d pixels differ from ours\n",
              MenuImage.size, s->w, s->h, s->format->BitsPerPixel, differ);
  SDL_FreeSurface(s);
}

// The console output as usual, plus the ratios once every run is in.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}  // plain text: the output goes into notes

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // With repetitions the median stands for the benchmark; otherwise the single run does.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      if (run.run_type == Run::RT_Iteration && run.repetitions > 1) continue;
      ns_[run.run_name.function_name] = run.GetAdjustedRealTime() * Scale(run.time_unit);
    }
  }

  void PrintRatios() const {
    auto at = [this](const char* name) {
      auto it = ns_.find(name);
      return it == ns_.end() ? 0.0 : it->second;
    };
    const double pal = at("BM_ShowImage_Palette"), nopal = at("BM_ShowImage_NoPalette");
    const double peer = at("BM_SDL2Image_LoadPCX"), floor = at("BM_Memcpy64000");
    if (pal <= 0 || nopal <= 0 || peer <= 0 || floor <= 0) return;  // a filter left one out
    std::printf("\nns per call: ours %.0f (palette) / %.0f (no palette), peer %.0f, memcpy %.0f\n", pal,
                nopal, peer, floor);
    std::printf("peer / ours:   %.1f (palette)  %.1f (no palette)\n", peer / pal, peer / nopal);
    std::printf("ours / memcpy: %.1f (palette)  %.1f (no palette)\n", pal / floor, nopal / floor);
  }

 private:
  static double Scale(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond:
        return 1e9;
      case benchmark::kMillisecond:
        return 1e6;
      case benchmark::kMicrosecond:
        return 1e3;
      default:
        return 1;
    }
  }
  std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char** argv) {
  for (size_t i = 0; i < sizeof source; i++) source[i] = static_cast<uint8_t>(i * 7);
  if (argc == 2 && std::strncmp(argv[1], "--calls=", 8) == 0) {
    const long n = std::strtol(argv[1] + 8, nullptr, 10);
    for (long i = 0; i < n; i++) {
      OursWithPalette();
      OursWithoutPalette();
      PeerLoadPcx();
      CopyFloor();
    }
    return 0;
  }
  CheckPeerDecodesTheSamePicture();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
