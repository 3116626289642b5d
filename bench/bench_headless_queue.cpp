// Times the headless host's event queue: n key presses scheduled, then all delivered, for presses
// that overlap (each held until after the last has gone down, so every release lands among the
// others) and for short ones that do not.
#include <benchmark/benchmark.h>

#include "hosts/headless/headless_host.h"
#include "platform/host.h"

namespace {

void Queue(benchmark::State& state, uint64_t holdMs) {
  const auto n = static_cast<uint64_t>(state.range(0));
  for (auto _ : state) {
    headless::Start();
    for (uint64_t i = 0; i < n; i++)
      headless::Press(i, {static_cast<pc::PcKey>(0x10 + i % 26)}, holdMs == 0 ? n + 1 : holdMs);
    HostSleepUntil((2 * n + 2) * 1000);  // every event delivered
    benchmark::DoNotOptimize(HostNowUs());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

void BM_OverlappingPresses(benchmark::State& state) { Queue(state, 0); }
void BM_ShortPresses(benchmark::State& state) { Queue(state, 1); }

BENCHMARK(BM_OverlappingPresses)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortPresses)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
