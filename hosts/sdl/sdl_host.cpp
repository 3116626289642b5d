// The SDL host: the wall clock, the pumps that take input and present the screen, sleeping waits,
// SIGINT and SIGTERM, and the optional log of waits for the timing bench.
#include "hosts/sdl/sdl_host.h"

#include <SDL2/SDL.h>
#include <semaphore.h>
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "hosts/sdl/sdl_audio.h"
#include "hosts/sdl/sdl_keys.h"
#include "hosts/sdl/sdl_video.h"
#include "platform/host.h"
#include "platform/machine_state.h"

namespace sdlhost {
namespace {

using Clock = std::chrono::steady_clock;

// The longest one wait on the event queue blocks; past it the pump looks at the flags again.
constexpr int kMaxBlockMs = 50;
// Below this much time to a deadline the wait is a plain sleep to the deadline, no longer on events.
constexpr uint64_t kFineWaitUs = 2000;
// A change that only pumps have seen (the program neither waits nor reads keys) still shows after this.
constexpr uint64_t kPumpOnlyPresentUs = 100'000;

Clock::time_point started;
uint64_t refreshUs = 16'667;
uint64_t lastPresentUs = 0;
bool presentedOnce = false;
uint64_t changeSeenUs = pc::kNever;  // when a pump first saw a change not yet shown
bool closeRequested = false;

// Signals: the handler only sets the flag and posts the semaphore; a watcher thread then pushes an SDL
// event, which wakes a wait on the event queue (SDL_PushEvent is not safe inside a handler).
volatile std::sig_atomic_t signalled = 0;
sem_t wakeSemaphore;
std::thread watcher;
std::atomic<bool> stopping{false};

// Keys as sent to the machine, so a release matches its press (Pause/Break depends on Ctrl at the press).
pc::PcKey sentKey[SDL_NUM_SCANCODES];
bool swallowed[SDL_NUM_SCANCODES];  // host keys (fullscreen) whose release the machine must not see

FILE* timingLog = nullptr;

void OnSignal(int) {
  signalled = 1;
  sem_post(&wakeSemaphore);
}

void WatchSignals() {
  while (!stopping.load()) {
    if (sem_wait(&wakeSemaphore) != 0) continue;
    if (stopping.load()) break;
    SDL_Event wake{};
    wake.type = SDL_USEREVENT;
    SDL_PushEvent(&wake);
  }
}

void ReleaseKeys() {
  pc::ReleaseAllKeys();
  std::fill(std::begin(sentKey), std::end(sentKey), pc::PcKey{0});
  std::fill(std::begin(swallowed), std::end(swallowed), false);
}

bool FullscreenKey(const SDL_KeyboardEvent& key) {
  const SDL_Scancode s = key.keysym.scancode;
  return s == SDL_SCANCODE_F11 ||
         ((s == SDL_SCANCODE_RETURN || s == SDL_SCANCODE_KP_ENTER) && (key.keysym.mod & KMOD_ALT));
}

void HandleKey(const SDL_KeyboardEvent& key) {
  if (key.repeat) return;  // the emulated keyboard makes its own typematic repeat
  const SDL_Scancode s = key.keysym.scancode;
  if (s < 0 || s >= SDL_NUM_SCANCODES) return;
  if (key.type == SDL_KEYDOWN) {
    if (FullscreenKey(key)) {
      swallowed[s] = true;
      ToggleFullscreen();
      return;
    }
    const pc::PcKey pcKey = PcKeyFor(s, key.keysym.mod & KMOD_CTRL);
    if (pcKey == 0) return;
    sentKey[s] = pcKey;
    pc::KeyArrived(pcKey, true);
  } else {
    if (swallowed[s]) {
      swallowed[s] = false;
      return;
    }
    if (sentKey[s] == 0) return;
    pc::KeyArrived(sentKey[s], false);
    sentKey[s] = 0;
  }
}

void HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      closeRequested = true;
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          closeRequested = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          ReleaseKeys();
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          MarkDirty();
          refreshUs = RefreshPeriodUs();
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      HandleKey(e.key);
      break;
    case SDL_RENDER_TARGETS_RESET:
      MarkDirty();
      break;
    default:
      break;
  }
}

// Takes every waiting event; a closed window or a signal ends the program here, as Ctrl-Break would.
void PumpEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e);
  if (closeRequested || signalled) throw pc::ProgramExit{255};
}

uint64_t NextPresentUs() {
  // Never more often than the display refreshes; a little early is fine when vsync holds the present.
  return presentedOnce ? lastPresentUs + refreshUs - std::min<uint64_t>(refreshUs / 4, 1000) : 0;
}

void PresentNow(uint64_t nowUs) {
  Present();
  lastPresentUs = nowUs;
  presentedOnce = true;
  changeSeenUs = pc::kNever;
}

// Presents a change when the display is ready for one and the present, which vsync may hold for up to
// a refresh, still leaves the wait its deadline.
bool PresentIfTime(uint64_t nowUs, uint64_t deadlineUs) {
  if (nowUs < NextPresentUs() || !FrameChanged()) return false;
  if (deadlineUs != pc::kNever && deadlineUs < nowUs + refreshUs + kFineWaitUs) return false;
  PresentNow(nowUs);
  return true;
}

// Blocks until about wakeUs: on the event queue (an event ends it early), then a plain sleep for the
// last stretch, so a deadline is met within a fraction of a millisecond without spinning.
void BlockUntil(uint64_t wakeUs) {
  const uint64_t now = HostNowUs();
  if (now >= wakeUs) return;
  const uint64_t remaining = wakeUs - now;
  if (remaining > kFineWaitUs) {
    const uint64_t ms = std::min<uint64_t>((remaining - 1000) / 1000, kMaxBlockMs);
    SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
  } else {
    std::this_thread::sleep_until(started + std::chrono::microseconds(wakeUs));
  }
}

}  // namespace

bool Start(std::string* error) {
  started = Clock::now();
  // A tighter timer slack for this thread: the last stretch of a wait is a sleep that must end on time.
  prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
  if (!OpenVideo(error)) return false;
  SDL_StopTextInput();  // keys only; no input method between the keyboard and the game
  refreshUs = RefreshPeriodUs();
  std::string why;
  if (!OpenAudio(&why)) std::fprintf(stderr, "korvo: no sound device (%s); playing silently\n", why.c_str());

  sem_init(&wakeSemaphore, 0, 0);
  stopping = false;
  watcher = std::thread(WatchSignals);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  if (const char* path = std::getenv("KORVO_TIMING_LOG"); path && *path) {
    timingLog = std::fopen(path, "w");
    if (timingLog)
      std::setvbuf(timingLog, nullptr, _IOLBF, 0);  // the bench follows it as it grows
    else
      std::fprintf(stderr, "korvo: cannot write the timing log %s\n", path);
  }
  return true;
}

void HoldLastScreen() {
  MarkDirty();
  PresentNow(HostNowUs());
  while (!signalled && !closeRequested) {
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, kMaxBlockMs)) continue;
    switch (e.type) {
      case SDL_QUIT:
        return;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) return;
        HandleEvent(e);
        if (FrameChanged()) PresentNow(HostNowUs());
        break;
      case SDL_KEYDOWN:
        if (e.key.repeat) break;
        if (FullscreenKey(e.key)) {
          ToggleFullscreen();
          PresentNow(HostNowUs());
          break;
        }
        // A modifier alone (the Alt of Alt+Enter, say) does not end it.
        if (e.key.keysym.sym == SDLK_LALT || e.key.keysym.sym == SDLK_RALT ||
            e.key.keysym.sym == SDLK_LCTRL || e.key.keysym.sym == SDLK_RCTRL ||
            e.key.keysym.sym == SDLK_LSHIFT || e.key.keysym.sym == SDLK_RSHIFT ||
            e.key.keysym.sym == SDLK_LGUI || e.key.keysym.sym == SDLK_RGUI)
          break;
        return;
      default:
        break;
    }
  }
}

bool Interrupted() { return closeRequested || signalled; }

bool Signalled() { return signalled; }

void Stop() {
  stopping = true;
  sem_post(&wakeSemaphore);
  if (watcher.joinable()) watcher.join();
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  sem_destroy(&wakeSemaphore);
  if (timingLog) std::fclose(timingLog);
  timingLog = nullptr;
  CloseAudio();
  CloseVideo();
  SDL_Quit();
}

}  // namespace sdlhost

using namespace sdlhost;

uint64_t HostNowUs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count());
}

void HostPump() {
  PumpEvents();
  if (!FrameChanged()) return;
  // Presents wait in the sleeping pumps; only a program that never waits gets them from here.
  const uint64_t now = HostNowUs();
  if (changeSeenUs == pc::kNever)
    changeSeenUs = now;
  else if (now - changeSeenUs >= kPumpOnlyPresentUs && now >= NextPresentUs())
    PresentNow(now);
}

void HostSleepUntil(uint64_t deadlineUs) {
  const uint64_t calledUs = HostNowUs();
  for (;;) {
    PumpEvents();
    const uint64_t now = HostNowUs();
    if (now >= deadlineUs) break;
    if (PresentIfTime(now, deadlineUs)) continue;
    uint64_t wake = deadlineUs;
    const uint64_t next = NextPresentUs();
    if (next > now && next + refreshUs + kFineWaitUs <= deadlineUs && FrameChanged()) wake = next;
    BlockUntil(wake);
  }
  if (timingLog)
    std::fprintf(timingLog, "%llu %llu %llu\n", static_cast<unsigned long long>(calledUs),
                 static_cast<unsigned long long>(deadlineUs), static_cast<unsigned long long>(HostNowUs()));
}

void HostAwaitInput(uint64_t deadlineUs) {
  PumpEvents();
  uint64_t now = HostNowUs();
  if (now >= NextPresentUs() && FrameChanged()) {
    PresentNow(now);
    now = HostNowUs();
  }
  if (now >= deadlineUs || pc::KeyboardInputPending()) return;
  uint64_t wake = deadlineUs;
  if (FrameChanged()) wake = std::min(wake, NextPresentUs());
  BlockUntil(std::min(wake, now + kMaxBlockMs * 1000));
  PumpEvents();
}

// A player's keys come when they come: an empty poll asks nothing of this host.
void HostKeyMissing() {}

void HostSpeakerChanged(uint64_t timeUs, uint16_t divisor) { AudioSpeakerChanged(timeUs, divisor); }

void HostErrorText(const char* text) {
  // DOS ends its lines with CR LF; a terminal wants LF alone.
  for (const char* c = text; *c; c++)
    if (*c != '\r') std::fputc(*c, stderr);
  std::fflush(stderr);
}
