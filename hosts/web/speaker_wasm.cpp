// The speaker synthesis as a module of its own for the page's audio thread (an AudioWorklet): the
// window's band-limited square wave, with no runtime around it. The worklet places each change at
// its sample and takes the output a render quantum at a time.
#include <emscripten.h>

#include <memory>

#include "platform/speaker_synth.h"

namespace {

constexpr int kMaxFrames = 4096;
std::unique_ptr<pc::SpeakerSynth> synth;
float output[kMaxFrames];

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void SynthStart(int sampleRateHz, float volume) {
  synth = std::make_unique<pc::SpeakerSynth>(sampleRateHz, volume);
}

// atSample counts from the synth's start; changes come in time order.
EMSCRIPTEN_KEEPALIVE void SynthChange(double atSample, int divisor) {
  if (synth) synth->Change(atSample, static_cast<uint16_t>(divisor));
}

// The next count samples (at most 4096), in the buffer SynthOutput points at.
EMSCRIPTEN_KEEPALIVE void SynthRender(int count) {
  if (synth && count > 0 && count <= kMaxFrames) synth->Render(output, count);
}

EMSCRIPTEN_KEEPALIVE float* SynthOutput() { return output; }
EMSCRIPTEN_KEEPALIVE double SynthRendered() {
  return synth ? static_cast<double>(synth->RenderedSamples()) : 0;
}

}  // extern "C"
