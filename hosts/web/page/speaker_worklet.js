// The PC speaker on the page's audio thread: speaker.wasm (the window's band-limited synthesis)
// renders each quantum; the page posts each speaker change with the frame it is to sound at.
'use strict';

class KorvoSpeaker extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const module = new WebAssembly.Module(options.processorOptions.wasm);
    this.synth = new WebAssembly.Instance(module, { wasi_snapshot_preview1: { proc_exit() {} } }).exports;
    this.synth._initialize();
    this.synth.SynthStart(sampleRate, options.processorOptions.volume);
    this.origin = currentFrame;  // the synth's sample 0
    this.last = 0;
    // headroomMs: the least time a change came before its sample was due to be rendered.
    // frames: where the changes were placed (the first few thousand), for the page's tests; wakeLateMs:
    // how much later than asked the first change after each wake sounded; lateBy: [change, ms] of the
    // first few that came too late.
    this.stats = { placed: 0, late: 0, peak: 0, headroomMs: Infinity, frames: [], origin: this.origin, wakeLateMs: [], lateBy: [] };
    this.reported = 0;
    // After a suspension the page's clock and this one meet again only roughly: the first change after a
    // wake (marked so) may come late, and then it and every change after it until the next wake sound
    // that much later, so that no tone is shortened.
    this.shift = 0;
    // A woken change sounds at least twice the page's lead ahead of what has been rendered: the changes
    // after it come as they come while awake, and the audio thread renders in bursts just after a wake.
    this.wakeLeadFrames = Math.round(2 * options.processorOptions.leadMs * sampleRate / 1000);
    this.port.onmessage = (message) => {
      for (const [frame, divisor, wake] of message.data) {
        const now = this.synth.SynthRendered();
        if (wake) {
          this.shift = Math.max(0, now + this.wakeLeadFrames - (frame - this.origin));
          this.stats.wakeLateMs.push(this.shift * 1000 / sampleRate);
        }
        // A change that comes too late anyway sounds at once; changes never swap places.
        let at = frame - this.origin + this.shift;
        this.stats.headroomMs = Math.min(this.stats.headroomMs, (at - now) * 1000 / sampleRate);
        if (at < now) {
          if (this.stats.lateBy.length < 20) this.stats.lateBy.push([this.stats.placed, (now - at) * 1000 / sampleRate]);
          at = now;
          this.stats.late++;
        }
        at = Math.max(at, this.last);
        this.last = at;
        this.synth.SynthChange(at, divisor);
        this.stats.placed++;
        if (this.stats.frames.length < 4000) this.stats.frames.push(at);
      }
    };
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    this.synth.SynthRender(out.length);
    out.set(new Float32Array(this.synth.memory.buffer, this.synth.SynthOutput(), out.length));
    for (let i = 0; i < out.length; i++) this.stats.peak = Math.max(this.stats.peak, Math.abs(out[i]));
    for (let c = 1; c < outputs[0].length; c++) outputs[0][c].set(out);
    if (currentFrame - this.reported >= sampleRate / 4) {
      this.reported = currentFrame;
      this.port.postMessage(this.stats);
    }
    return true;
  }
}

registerProcessor('korvo-speaker', KorvoSpeaker);
