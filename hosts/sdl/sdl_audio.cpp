// The PC speaker through SDL audio. The program's thread puts each change, with the wall time its
// machine time is paced to, into a lock-free ring; the audio callback takes them out and places each
// at its own sample, a fixed latency after that time, so tones keep their exact lengths whatever the
// buffer size.
#include "hosts/sdl/sdl_audio.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "hosts/sdl/sdl_clock.h"
#include "platform/speaker_synth.h"

namespace sdlhost {
namespace {

constexpr int kWantRateHz = 48000;
constexpr int kWantBufferSamples = 256;  // about 5 ms a callback
// How long after its machine time a change sounds, counted from the moment the callback that holds
// it would render "now". It covers the wait for that callback (the buffer time) plus its jitter.
constexpr uint64_t kLatencyUs = 8000;
// How fast the mapping may follow a device clock that runs slower than the machine clock (the
// callbacks then come later and later); 500 ppm covers any real sound card. A faster device clock is
// followed at once.
constexpr double kDriftAllowance = 5e-4;
// After this much silence the device is closed: SDL wakes its audio thread for every buffer even when
// there is nothing to play, which is most of what an idle game costs. The next change opens it again.
constexpr uint64_t kSleepAfterUs = 3'000'000;

struct Change {
  uint64_t timeUs;
  uint16_t divisor;
};
constexpr uint32_t kRingSize = 8192;  // a power of two

struct Audio {
  SDL_AudioDeviceID device = 0;
  int rateHz = 0;
  std::unique_ptr<pc::SpeakerSynth> synth;
  // The ring: one writer (the program), one reader (the callback).
  Change ring[kRingSize];
  std::atomic<uint32_t> head{0}, tail{0};
  std::atomic<bool> overflowed{false};
  std::atomic<uint16_t> latestDivisor{0};
  // Callback side: where "now" falls in the sample stream, and the last change placed.
  bool anchored = false;
  std::atomic<bool> reanchor{false};  // the device stood still while the wall clock went on
  double leadSamples = 0;             // rendered samples ahead of the machine clock, counted in samples
  double lastChangeSample = 0;
  std::vector<float> scratch;
  SDL_AudioSpec want{};
  int bufferSamples = kWantBufferSamples;
  // Added to the latency after the device woke: the changes that woke it came before it was open, and
  // all of them sound later by the same time, so every tone keeps its length.
  std::atomic<uint64_t> extraLatencyUs{0};

  // Sleep and wake happen on the helper thread; the program's thread never waits for a device.
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;        // the device is open (helper's view, under the mutex)
  bool wantOpen = true;     // the program's wish
  bool awayPaused = false;  // PauseAudio(true) holds
  bool stopping = false;
  std::atomic<bool> asleep{false};
  std::thread helper;
  uint64_t quietSinceUs = 0;  // program thread: when the speaker went silent; kNever while it sounds
  bool sleepAsked = false;    // program thread: AudioIdle asked for the device to close
};
Audio* audio = nullptr;
std::atomic<float> gain{1.0f};  // the volume setting, applied to what the synthesis renders

void Callback(void*, Uint8* stream, int bytes) {
  Audio& a = *audio;
  const int count = bytes / static_cast<int>(sizeof(float));
  const double perUs = a.rateHz / 1e6;
  const double renderedEnd = static_cast<double>(a.synth->RenderedSamples() + count);
  const double observed = renderedEnd - static_cast<double>(WallUs()) * perUs;
  // Callbacks can come late, never early, so the largest lead seen is the true one; it may only sink
  // slowly, as a slow device clock makes it.
  if (a.reanchor.exchange(false)) a.anchored = false;
  if (!a.anchored)
    a.leadSamples = observed, a.anchored = true;
  else
    a.leadSamples = std::max(observed, a.leadSamples - count * kDriftAllowance);

  auto place = [&](uint64_t timeUs, uint16_t divisor) {
    const uint64_t latency = kLatencyUs + a.extraLatencyUs.load(std::memory_order_relaxed);
    double at = a.leadSamples + static_cast<double>(timeUs + latency) * perUs;
    at = std::max(at, a.lastChangeSample);  // changes stay in order, even across a jump of the lead
    a.lastChangeSample = at;
    a.synth->Change(at, divisor);
  };
  const uint32_t tail = a.tail.load(std::memory_order_acquire);
  for (uint32_t h = a.head.load(std::memory_order_relaxed); h != tail; h++) {
    const Change& c = a.ring[h & (kRingSize - 1)];
    place(c.timeUs, c.divisor);
  }
  a.head.store(tail, std::memory_order_release);
  // Changes were lost while the ring was full (the device had stalled): at least end in the state the
  // speaker is in now, so no tone keeps sounding.
  if (a.overflowed.exchange(false)) place(WallUs(), a.latestDivisor.load());

  float* out = reinterpret_cast<float*>(stream);
  a.synth->Render(out, count);
  const float g = gain.load(std::memory_order_relaxed);
  if (g != 1.0f)
    for (int i = 0; i < count; i++) out[i] *= g;
}

// ALSA prints its own lines on standard error for each device it cannot open (a machine without a sound
// card gets eight of them); our one line says it all. SDL loads the same library, so the quiet handler
// set here is the one SDL's calls meet.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa() {
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL | RTLD_NOLOAD);
  if (!alsa) alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (!alsa) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(IgnoreAlsaError);
  // Kept loaded: SDL's own dlopen of it must find this instance, with the handler in place.
}

bool OpenDevice(Audio& a, std::string* why) {
  SDL_AudioSpec have{};
  a.device = SDL_OpenAudioDevice(nullptr, 0, &a.want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (a.device == 0) {
    if (why) *why = SDL_GetError();
    return false;
  }
  if (have.freq != a.rateHz) {
    a.rateHz = have.freq;
    a.synth = std::make_unique<pc::SpeakerSynth>(have.freq, pc::kSpeakerVolume);
    a.lastChangeSample = 0;
  }
  a.bufferSamples = have.samples;
  return true;
}

// Closes the device after a silence and opens it again when changes wait, as the program asks.
void Helper(Audio* audio_) {
  pthread_setname_np(pthread_self(), "korvo-audio");
  Audio& a = *audio_;
  std::unique_lock<std::mutex> lock(a.mutex);
  for (;;) {
    const auto pending = [&a] { return a.head.load() != a.tail.load(); };
    a.changed.wait(lock, [&] {
      return a.stopping || (a.open && !a.wantOpen) || (!a.open && (a.wantOpen || pending()));
    });
    if (a.stopping) return;
    if (a.open) {
      a.open = false;
      lock.unlock();
      SDL_CloseAudioDevice(a.device);  // waits for a running callback
      lock.lock();
      a.device = 0;
      a.extraLatencyUs.store(0);
      a.asleep.store(true);
      if (pending()) a.wantOpen = true;  // a change came while it closed
      continue;
    }
    lock.unlock();
    const bool opened = OpenDevice(a, nullptr);
    lock.lock();
    if (!opened) {
      a.head.store(a.tail.load());  // the device went away: these changes are lost, the next ones try again
      a.wantOpen = false;
      continue;
    }
    // The first waiting change must fall after the first callback to come.
    const uint64_t bufferUs =
        static_cast<uint64_t>(a.bufferSamples) * 1'000'000 / static_cast<uint64_t>(a.rateHz);
    const uint64_t firstUs =
        a.head.load() != a.tail.load() ? a.ring[a.head.load() & (kRingSize - 1)].timeUs : WallUs();
    const uint64_t soonest = WallUs() + 2 * bufferUs;
    a.extraLatencyUs.store(soonest > firstUs + kLatencyUs ? soonest - firstUs - kLatencyUs : 0);
    a.anchored = false;
    a.open = true;
    a.wantOpen = true;
    a.asleep.store(false);
    SDL_PauseAudioDevice(a.device, a.awayPaused ? 1 : 0);
  }
}

}  // namespace

bool OpenAudio(std::string* why) {
  QuietAlsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    *why = SDL_GetError();
    return false;
  }
  auto a = std::make_unique<Audio>();
  a->want.freq = kWantRateHz;
  a->want.format = AUDIO_F32SYS;
  a->want.channels = 1;
  a->want.samples = kWantBufferSamples;
  a->want.callback = Callback;
  audio = a.get();
  if (!OpenDevice(*a, why)) {
    audio = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  a->open = true;
  a->quietSinceUs = WallUs();
  a->helper = std::thread(Helper, a.get());
  a.release();
  SDL_PauseAudioDevice(audio->device, 0);
  return true;
}

void CloseAudio() {
  if (!audio) return;
  {
    std::lock_guard<std::mutex> lock(audio->mutex);
    audio->stopping = true;
  }
  audio->changed.notify_one();
  audio->helper.join();
  if (audio->open) SDL_CloseAudioDevice(audio->device);  // waits for a running callback to finish
  delete audio;
  audio = nullptr;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioSpeakerChanged(uint64_t timeUs, uint16_t divisor) {
  if (!audio) return;
  Audio& a = *audio;
  a.latestDivisor.store(divisor);
  const uint32_t tail = a.tail.load(std::memory_order_relaxed);
  if (tail - a.head.load(std::memory_order_acquire) == kRingSize) {
    a.overflowed.store(true);
    return;
  }
  a.ring[tail & (kRingSize - 1)] = {timeUs, divisor};
  a.tail.store(tail + 1, std::memory_order_release);
  a.quietSinceUs = divisor ? pc::kNever : timeUs;
  a.sleepAsked = false;
  if (a.asleep.load()) {
    {
      std::lock_guard<std::mutex> lock(a.mutex);
      a.wantOpen = true;
    }
    a.changed.notify_one();
  }
}

void AudioIdle(uint64_t nowUs) {
  if (!audio || nowUs < AudioSleepDueUs()) return;
  Audio& a = *audio;
  a.sleepAsked = true;  // this silence is dealt with, whether or not the device is still open below
  {
    std::lock_guard<std::mutex> lock(a.mutex);
    if (!a.open || !a.wantOpen) return;
    a.wantOpen = false;
  }
  a.changed.notify_one();
}

uint64_t AudioSleepDueUs() {
  if (!audio) return pc::kNever;
  const Audio& a = *audio;
  if (a.sleepAsked || a.asleep.load() || a.quietSinceUs == pc::kNever) return pc::kNever;
  return a.quietSinceUs + kSleepAfterUs;
}

void SetAudioVolume(int percent) { gain.store(static_cast<float>(std::clamp(percent, 0, 100)) / 100.0f); }

void PauseAudio(bool paused) {
  if (!audio) return;
  Audio& a = *audio;
  {
    std::lock_guard<std::mutex> lock(a.mutex);
    a.awayPaused = paused;
    if (paused) {
      // Closed rather than paused: SDL's thread of a paused device still wakes for every buffer.
      if (a.open) SDL_PauseAudioDevice(a.device, 1);
      a.wantOpen = false;
    } else {
      if (a.open) {
        a.reanchor.store(true);
        SDL_PauseAudioDevice(a.device, 0);
      }
      // A tone that was sounding goes on, and a device not closed yet stays open; else the next
      // change opens it.
      if (a.open || a.quietSinceUs == pc::kNever) a.wantOpen = true;
    }
  }
  if (!paused) a.sleepAsked = false;
  a.changed.notify_one();
}

}  // namespace sdlhost
