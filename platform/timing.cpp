// Time, the PC speaker and random numbers: WaitMs, the timer channel 2 / port 61h speaker, the time of
// day and the generator it seeds.
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/machine_state.h"

namespace {

using pc::machine;

constexpr uint32_t kHundredthsPerDay = 24u * 60 * 60 * 100;

void ReportSpeaker() {
  const bool sounding = (machine.port61 & 3) == 3;
  const uint16_t divisor = sounding ? machine.timerDivisor : 0;
  if (divisor == machine.reportedDivisor) return;
  machine.reportedDivisor = divisor;
  HostSpeakerChanged(HostNowUs(), divisor);
}

// splitmix64: small, fast, fully specified, the same on every machine and standard library.
uint32_t Next32() {
  uint64_t z = (machine.randomState += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

}  // namespace

namespace pc {

uint32_t TimeOfDayHundredths() {
  return static_cast<uint32_t>((machine.startHundredths + HostNowUs() / 10'000) % kHundredthsPerDay);
}

}  // namespace pc

void WaitMs(uint16_t ms) {
  machine.lastPollEmpty = false;
  if (ms == 0) return;
  HostSleepUntil(HostNowUs() + uint64_t{ms} * 1000);
  pc::ApplyKeyboardInput(false);
}

void SpeakerOn(uint16_t hz) {
  machine.lastPollEmpty = false;
  if (hz <= 18) return;  // the divisor would not fit in 16 bits
  const uint16_t divisor = static_cast<uint16_t>(pc::kTimerHz / hz);
  // From silence: gate the timer to the speaker (port 61h bits 0 and 1) and program channel 2
  // (B6h to port 43h). While it sounds, a new divisor through port 42h only changes the pitch.
  if ((machine.port61 & 3) == 0) machine.port61 |= 3;
  machine.timerDivisor = divisor;
  ReportSpeaker();
}

void SpeakerOff() {
  machine.lastPollEmpty = false;
  machine.port61 &= static_cast<uint8_t>(~3);
  ReportSpeaker();
}

void SeedRandom() { machine.randomState = pc::TimeOfDayHundredths(); }

uint16_t RandomBelow(uint16_t n) {
  if (n == 0) return 0;
  // Draws beyond the last whole multiple of n are thrown back, so every result is equally likely.
  const uint64_t limit = (uint64_t{1} << 32) / n * n;
  for (;;) {
    uint32_t x = Next32();
    if (x < limit) return static_cast<uint16_t>(x % n);
  }
}
