// The PC speaker as sound: timer channel 2's square wave, band-limited, placed sample by sample.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

namespace pc {

// The square wave's height (full scale 1): the speaker's loudness in every host.
inline constexpr float kSpeakerVolume = 0.25f;

class SpeakerSynth {
 public:
  explicit SpeakerSynth(int sampleRateHz, float volume = kSpeakerVolume);

  // The speaker starts sounding at kTimerHz / divisor Hz, changes pitch, or falls silent (divisor 0)
  // at a time counted in samples from the synth's start. Changes come in time order.
  void Change(double atSample, uint16_t divisor);
  // The next count samples; changes up to a few samples past them should already be known.
  void Render(float* out, int count);
  int64_t RenderedSamples() const { return position_; }
  bool Silent() const;

 private:
  struct Pending {
    double atSample;
    uint16_t divisor;
  };
  void AddStep(double atSample, float height);
  void StartTone(double atSample, uint16_t divisor);
  void AdvanceEdges(double untilSample);

  double ticksPerSample_;
  float volume_;
  float envStep_;
  std::deque<Pending> pending_;
  // The output as a sum of steps: ramp_ holds each step's band-limited rise inside its window,
  // whole_ its full height from the window's end on, added into base_ as the samples pass.
  std::vector<float> ramp_;
  std::vector<float> whole_;
  float base_ = 0;
  int64_t position_ = 0;
  // Timer channel 2 in mode 3: out high for half the count, low for the other half.
  uint16_t divisor_ = 0;      // the count in force; 0 when the channel is idle
  uint16_t nextDivisor_ = 0;  // a new count waits for the end of the half-cycle
  bool gateOn_ = false;       // port 61h bits 0 and 1
  bool high_ = true;
  double nextEdge_ = 0;  // sample time of the next level change
  float level_ = 0;      // the ideal output after the steps made so far: -1 or +1 while running
  float env_ = 0;        // fades the tone in and out over about 1.5 ms, so on and off never click
  struct Fade {
    double atSample;
    bool in;
  };
  std::deque<Fade> fades_;  // gate changes still ahead of the rendered sample
  bool fadingIn_ = false;
};

}  // namespace pc
