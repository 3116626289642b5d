// Band-limited synthesis of the PC speaker: each level change of the timer's square wave becomes a
// band-limited step (a windowed-sinc integral) centred on its exact sub-sample time.
#include "platform/speaker_synth.h"

#include <algorithm>
#include <cmath>

#include "platform/machine_state.h"

namespace pc {
namespace {

constexpr int kHalfWidth = 8;     // samples each side of a step
constexpr int kPhases = 64;       // table resolution within one sample
constexpr int kRing = 1 << 12;    // residual ring; far more than any look-ahead needs
constexpr double kCutoff = 0.45;  // of the sample rate

// kStep[i] is the band-limited unit step at x = i / kPhases - kHalfWidth samples from the step: it rises
// from 0 to 1 over the window.
struct StepTable {
  float value[2 * kHalfWidth * kPhases + 1];
  StepTable() {
    const int n = 2 * kHalfWidth * kPhases;
    double impulse[2 * kHalfWidth * kPhases + 1];
    double sum = 0;
    for (int i = 0; i <= n; i++) {
      double x = static_cast<double>(i) / kPhases - kHalfWidth;
      double sinc = x == 0 ? 2 * kCutoff : std::sin(2 * M_PI * kCutoff * x) / (M_PI * x);
      double w = 0.42 + 0.5 * std::cos(M_PI * x / kHalfWidth) + 0.08 * std::cos(2 * M_PI * x / kHalfWidth);
      impulse[i] = sinc * w;
      sum += impulse[i];
    }
    double integral = 0;
    for (int i = 0; i <= n; i++) {
      integral += impulse[i] / sum;
      value[i] = static_cast<float>(integral);
    }
  }
};
const StepTable kStep;

}  // namespace

SpeakerSynth::SpeakerSynth(int sampleRateHz, float volume)
    : ticksPerSample_(static_cast<double>(kTimerHz) / sampleRateHz),
      volume_(volume),
      envStep_(static_cast<float>(1.0 / (0.0015 * sampleRateHz))),
      ramp_(kRing, 0.0f),
      whole_(kRing, 0.0f) {}

bool SpeakerSynth::Silent() const { return !gateOn_ && env_ == 0 && pending_.empty() && fades_.empty(); }

void SpeakerSynth::Change(double atSample, uint16_t divisor) { pending_.push_back({atSample, divisor}); }

void SpeakerSynth::AddStep(double atSample, float height) {
  const int64_t first = static_cast<int64_t>(std::ceil(atSample - kHalfWidth));
  const int64_t end = first + 2 * kHalfWidth;  // from here on the step is whole
  for (int64_t k = std::max(first, position_); k < end; k++) {
    double x = (static_cast<double>(k) - atSample + kHalfWidth) * kPhases;
    int i = std::clamp(static_cast<int>(x), 0, 2 * kHalfWidth * kPhases - 1);
    float frac = static_cast<float>(x - i);
    float s = kStep.value[i] + (kStep.value[i + 1] - kStep.value[i]) * frac;
    ramp_[static_cast<size_t>(k) & (kRing - 1)] += height * s;
  }
  if (end <= position_)
    base_ += height;  // too late to shape: the rendered past cannot change
  else
    whole_[static_cast<size_t>(end) & (kRing - 1)] += height;
}

// B6h to port 43h and a new count: the output goes high and the count starts.
void SpeakerSynth::StartTone(double atSample, uint16_t divisor) {
  divisor_ = nextDivisor_ = divisor;
  if (level_ != 1) AddStep(atSample, 1 - level_);
  level_ = 1;
  high_ = true;
  nextEdge_ = atSample + ((divisor + 1) / 2) / ticksPerSample_;
}

// Level changes of the running channel up to a sample time, each a band-limited step. A count written
// while the channel runs takes over at the end of the half-cycle, as timer mode 3 does.
void SpeakerSynth::AdvanceEdges(double untilSample) {
  while (divisor_ != 0 && nextEdge_ <= untilSample) {
    const double at = nextEdge_;
    high_ = !high_;
    const float target = high_ ? 1.0f : -1.0f;
    AddStep(at, target - level_);
    level_ = target;
    divisor_ = nextDivisor_;
    const int half = high_ ? (divisor_ + 1) / 2 : divisor_ / 2;
    nextEdge_ = at + std::max(half, 1) / ticksPerSample_;
  }
}

void SpeakerSynth::Render(float* out, int count) {
  for (int n = 0; n < count; n++) {
    const double now = static_cast<double>(position_);
    // Edges and changes whose correction reaches this sample.
    const double horizon = now + kHalfWidth;
    for (;;) {
      double change = pending_.empty() ? INFINITY : pending_.front().atSample;
      if (change > horizon) break;
      AdvanceEdges(change);
      Pending p = pending_.front();
      pending_.pop_front();
      if (p.divisor == 0) {
        if (gateOn_) fades_.push_back({p.atSample, false});
        gateOn_ = false;
      } else if (!gateOn_) {
        gateOn_ = true;
        fades_.push_back({p.atSample, true});
        StartTone(p.atSample, p.divisor);
      } else {
        nextDivisor_ = p.divisor;
      }
    }
    AdvanceEdges(horizon);
    const size_t slot = static_cast<size_t>(position_) & (kRing - 1);
    base_ += whole_[slot];
    const float sample = base_ + ramp_[slot];
    whole_[slot] = ramp_[slot] = 0;
    // The fade follows the gate at its own sample (the changes are taken a few samples early).
    while (!fades_.empty() && fades_.front().atSample <= now) {
      fadingIn_ = fades_.front().in;
      fades_.pop_front();
    }
    if (fadingIn_)
      env_ = std::min(1.0f, env_ + envStep_);
    else
      env_ = std::max(0.0f, env_ - envStep_);
    // Once faded out with the gate off, the channel stops: nothing more to compute.
    if (!gateOn_ && !fadingIn_ && env_ == 0 && fades_.empty()) divisor_ = nextDivisor_ = 0;
    out[n] = volume_ * env_ * sample;
    position_++;
  }
}

}  // namespace pc
