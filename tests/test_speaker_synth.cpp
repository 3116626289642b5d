// The speaker's sound: pitch from the divisor, silence after off, no click at the edges, and the
// timer's rule that a new pitch waits for the end of the half-wave.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/machine_state.h"
#include "platform/speaker_synth.h"

namespace {

constexpr int kRate = 48000;

std::vector<float> Render(pc::SpeakerSynth& synth, int count) {
  std::vector<float> out(static_cast<size_t>(count));
  synth.Render(out.data(), count);
  return out;
}

// Rising zero crossings per second over a stretch of samples.
double Frequency(const std::vector<float>& s, size_t from, size_t to) {
  int crossings = 0;
  for (size_t i = from + 1; i < to; i++) crossings += s[i - 1] < 0 && s[i] >= 0;
  return crossings * static_cast<double>(kRate) / static_cast<double>(to - from);
}

TEST(SpeakerSynth, SoundsAtTheTimersPitchAndFallsSilent) {
  for (int hz : {140, 400, 1580, 5000}) {
    pc::SpeakerSynth synth(kRate);
    synth.Change(100, static_cast<uint16_t>(pc::kTimerHz / hz));
    synth.Change(100 + kRate / 2, 0);
    std::vector<float> s = Render(synth, kRate);
    EXPECT_NEAR(Frequency(s, 1000, kRate / 2), hz, hz * 0.02 + 4) << hz;
    float peak = 0, after = 0;
    for (size_t i = 0; i < kRate / 2; i++) peak = std::max(peak, std::fabs(s[i]));
    for (size_t i = kRate / 2 + 200; i < kRate; i++) after = std::max(after, std::fabs(s[i]));
    EXPECT_GT(peak, 0.2f);
    EXPECT_LT(peak, 1.2f * pc::kSpeakerVolume) << "band-limited: little overshoot over the volume";
    EXPECT_EQ(after, 0.0f) << "silent once faded out";
    EXPECT_TRUE(synth.Silent());
  }
}

TEST(SpeakerSynth, StartsAndStopsWithoutAClick) {
  pc::SpeakerSynth synth(kRate);
  synth.Change(1000, pc::kTimerHz / 400);
  synth.Change(5000, 0);
  std::vector<float> s = Render(synth, 8000);
  // The tone fades in and out over 1.5 ms (72 samples) instead of jumping to full height.
  const size_t fade = 72;
  for (size_t k = 0; k < fade; k++) {
    EXPECT_LE(std::fabs(s[1000 + k]), pc::kSpeakerVolume * 1.25f * static_cast<float>(k + 1) / fade)
        << "sample " << 1000 + k;
    EXPECT_LE(std::fabs(s[5000 + k]), pc::kSpeakerVolume * 1.25f * static_cast<float>(fade - k + 1) / fade)
        << "sample " << 5000 + k;
  }
  for (size_t i = 0; i < 990; i++) EXPECT_EQ(s[i], 0.0f);
}

TEST(SpeakerSynth, ANewPitchWaitsForTheEndOfTheHalfWave) {
  // 140 Hz has half-waves of 3.57 ms: a change to 1580 Hz 1 ms into one is heard only after it.
  pc::SpeakerSynth synth(kRate);
  synth.Change(0, pc::kTimerHz / 140);
  synth.Change(48, pc::kTimerHz / 1580);  // 1 ms in
  std::vector<float> s = Render(synth, 960);
  int signChanges = 0;
  for (size_t i = 20; i < 160; i++) signChanges += (s[i - 1] < 0) != (s[i] < 0);
  EXPECT_EQ(signChanges, 0) << "still the first 140 Hz half-wave at 3 ms";
  EXPECT_NEAR(Frequency(s, 300, 960), 1580, 100);
}

}  // namespace
