// The SDL host: the pumps that take input and present the screen, waits paced by the wall clock (the
// machine clock itself is in sdl_clock.cpp), SIGINT, SIGTERM and SIGHUP, a display that goes away, and
// the optional log of waits for the timing bench.
#include "hosts/sdl/sdl_host.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "hosts/sdl/sdl_audio.h"
#include "hosts/sdl/sdl_clock.h"
#include "hosts/sdl/sdl_hotkeys.h"
#include "hosts/sdl/sdl_keys.h"
#include "hosts/sdl/sdl_logs.h"
#include "hosts/sdl/sdl_pad.h"
#include "hosts/sdl/sdl_settings.h"
#include "hosts/sdl/sdl_video.h"
#include "hosts/shared/phone_touch.h"
#include "platform/host.h"
#include "platform/machine_state.h"

namespace sdlhost {
namespace {

// A wait with nothing due sleeps for at most this long: SDL looks for game controllers plugged in, and
// keeps the screensaver away, only when it pumps events (its own waits pump every 3 s). An event, a
// signal or anything the host has set a time for ends a wait earlier.
constexpr uint64_t kLongestSleepUs = 3'000'000;
// The test pad's file is read in each pump; while it is on, waits end this often to read it.
constexpr uint64_t kTestPadReadUs = 50'000;
// How often a wait ends to let SDL read an attached game controller (SDL_NumJoysticks() > 0).
constexpr uint64_t kPadPollUs = 10'000;
// Below this much time to a deadline the wait is a plain sleep to the deadline, no longer on events.
constexpr uint64_t kFineWaitUs = 2000;
// A change that only pumps have seen (the program neither waits nor reads keys) still shows after this.
constexpr uint64_t kPumpOnlyPresentUs = 100'000;
// A close or a signal waits for the machine's time to move; a program that has not waited for this
// long ends at once.
constexpr uint64_t kCloseWithoutWaitUs = 250'000;

uint64_t refreshUs = 16'667;
uint64_t lastPresentUs = 0;
bool presentedOnce = false;
uint64_t changeSeenUs = pc::kNever;  // when a pump first saw a change not yet shown
bool closeRequested = false;
uint64_t lastWaitWallUs = 0;  // when the machine last waited, on the wall clock
// The stretch of machine time the machine waits in now; null between waits.
const Stretch* waitingIn = nullptr;
std::function<int()> endForLostDisplay;

struct Waiting {
  explicit Waiting(const Stretch& stretch) { waitingIn = &stretch; }
  ~Waiting() { waitingIn = nullptr; }
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;
};

// Inside Xlib, which may be neither returned to nor unwound through: the session ends here. The end
// touches no display (a second break, were it to, ends the process at once).
[[noreturn]] void DisplayLost(const char* display) {
  static bool ending = false;
  if (std::exchange(ending, true)) _exit(255);
  std::fprintf(stderr, "korvo: the display %s went away; the game ends as if its window were closed\n",
               display && *display ? display : "(unnamed)");
  const int code = endForLostDisplay ? endForLostDisplay() : 255;
  std::fflush(nullptr);
  _exit(code);
}

// Signals: the handler only sets the flag, posts the semaphore and writes to the pipe; a watcher thread
// then pushes an SDL event, which wakes a wait on the event queue (SDL_PushEvent is not safe inside a
// handler), and the pipe wakes a wait on the display's connection.
volatile std::sig_atomic_t signalled = 0;
sem_t wakeSemaphore;
std::thread watcher;
std::atomic<bool> stopping{false};

// Keys as sent to the machine, so a release matches its press (Pause/Break depends on Ctrl at the press).
pc::PcKey sentKey[SDL_NUM_SCANCODES];
bool swallowed[SDL_NUM_SCANCODES];  // host keys (fullscreen) whose release the machine must not see

FILE* timingLog = nullptr;

int wakePipe[2] = {-1, -1};
int wakeTimer = -1;          // a CLOCK_MONOTONIC timerfd (the steady clock's), for WaitOnDisplay
int displayConnection = -1;  // the X server's connection, or -1

void OnSignal(int) {
  signalled = 1;
  sem_post(&wakeSemaphore);
  const int saved = errno;
  if (wakePipe[1] >= 0) (void)!write(wakePipe[1], "", 1);
  errno = saved;
}

void WatchSignals() {
  pthread_setname_np(pthread_self(), "korvo-signals");
  while (!stopping.load()) {
    if (sem_wait(&wakeSemaphore) != 0) continue;
    if (stopping.load()) break;
    SDL_Event wake{};
    wake.type = SDL_USEREVENT;
    SDL_PushEvent(&wake);
  }
}

// The mouse and fingers on the phone's keys and LCD, as on the page (hosts/shared/phone_touch).
phonetouch::Pointer mousePointer;
std::map<SDL_FingerID, phonetouch::Pointer> fingers;

void Point(phonetouch::Pointer& pointer, int kind, double windowX, double windowY) {
  double x = 0, y = 0;
  if (kind != 2 && !WindowToPicture(windowX, windowY, &x, &y)) return;
  const std::vector<phonetouch::KeyChange> changes = kind == 0   ? pointer.Down(x, y)
                                                     : kind == 1 ? pointer.Move(x, y)
                                                                 : pointer.Up();
  for (const phonetouch::KeyChange& c : changes) QueueKey(c.key, c.down);
  int pressed = 1 << static_cast<int>(mousePointer.Pressed());
  for (const auto& [id, finger] : fingers) pressed |= 1 << static_cast<int>(finger.Pressed());
  SetPressedKeys(pressed & ~1);  // bit 0 is Part::kNone
}

void HandlePointer(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // Touches come as finger events; SDL's mouse copies of them would press twice.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      Point(mousePointer, e.type == SDL_MOUSEBUTTONDOWN ? 0 : 2, e.button.x, e.button.y);
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which != SDL_TOUCH_MOUSEID && (e.motion.state & SDL_BUTTON_LMASK))
        Point(mousePointer, 1, e.motion.x, e.motion.y);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      int w, h;
      SDL_Window* window = SDL_GetWindowFromID(e.tfinger.windowID);
      if (!window) break;
      SDL_GetWindowSize(window, &w, &h);
      const int kind = e.type == SDL_FINGERDOWN ? 0 : e.type == SDL_FINGERMOTION ? 1 : 2;
      Point(fingers[e.tfinger.fingerId], kind, double{e.tfinger.x} * w, double{e.tfinger.y} * h);
      if (kind == 2) fingers.erase(e.tfinger.fingerId);
      break;
    }
    default:
      break;
  }
}

void ReleaseKeys() {
  ReleasePadKeys();
  Point(mousePointer, 2, 0, 0);
  for (auto& [id, finger] : fingers) Point(finger, 2, 0, 0);
  fingers.clear();
  for (pc::PcKey& k : sentKey)
    if (k != 0) QueueKey(std::exchange(k, pc::PcKey{0}), false);
  std::fill(std::begin(swallowed), std::end(swallowed), false);
}

void HandleKey(const SDL_KeyboardEvent& key) {
  if (key.repeat) return;  // the emulated keyboard makes its own typematic repeat
  const SDL_Scancode s = key.keysym.scancode;
  if (s < 0 || s >= SDL_NUM_SCANCODES) return;
  if (key.type == SDL_KEYDOWN) {
    if (const HostKey host = HostKeyFor(key.keysym); host != HostKey::kNone) {
      swallowed[s] = true;
      DoHostKey(host);
      return;
    }
    const pc::PcKey pcKey = MachineKeyFor(s, key.keysym.mod & KMOD_CTRL);
    if (pcKey == 0) return;
    sentKey[s] = pcKey;
    QueueKey(pcKey, true);
  } else {
    if (swallowed[s]) {
      swallowed[s] = false;
      return;
    }
    if (sentKey[s] == 0) return;
    QueueKey(sentKey[s], false);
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
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      HandlePointer(e);
      break;
    default:
      HandlePadEvent(e);
      break;
  }
}

bool Away() { return WindowAway(CurrentSettings().pauseOnFocusLoss); }

// The wall time by which the host itself has something to do, whatever the machine waits for.
uint64_t HostDueUs(uint64_t nowUs) {
  return std::min(nowUs + (TestPadOn() ? kTestPadReadUs : kLongestSleepUs), AudioSleepDueUs());
}

// Milliseconds for SDL_WaitEventTimeout until the wall time wakeUs, at least 1 (0 would not wait).
int WaitMsUntil(uint64_t wakeUs) {
  const uint64_t now = WallUs();
  return wakeUs <= now
             ? 1
             : static_cast<int>(std::min<uint64_t>((wakeUs - now + 999) / 1000, kLongestSleepUs / 1000));
}

// While the window is away the whole machine stands still: its clock stops, keys held are let go, the
// speaker's sound stops; it goes on where it was when the window comes back.
void StandStillWhileAway() {
  ReleaseKeys();
  HoldClock();
  PauseAudio(true);
  while (Away() && !closeRequested && !signalled) {
    SDL_Event e;
    // Nothing is due while the machine stands still (the sound is off); only the window's return.
    if (SDL_WaitEventTimeout(&e, WaitMsUntil(WallUs() + kLongestSleepUs)) && !IsPadInput(e)) HandleEvent(e);
  }
  ResumeClock();
  PauseAudio(false);
  MarkDirty();
}

// Takes every waiting event into the host's queue; the machine takes it where its time moves. A
// closed window or a signal ends the program there, as Ctrl-Break would.
void PumpEvents() {
  PollTestPad();
  AudioIdle(WallUs());
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e);
  if (!closeRequested && !signalled && Away()) StandStillWhileAway();
  if (closeRequested || signalled) QueueClose();
}

uint64_t NextPresentUs() {
  // Never more often than the display refreshes; a little early is fine when vsync holds the present.
  return presentedOnce ? lastPresentUs + refreshUs - std::min<uint64_t>(refreshUs / 4, 1000) : 0;
}

// nowUs is wall time; stretch, when given, the machine time the present stands in.
void PresentNow(uint64_t nowUs, const Stretch* stretch = nullptr) {
  // Logged once shown: a present that the display's end cuts short showed nothing.
  const bool log = FrameLogOn() && stretch;
  const uint64_t stampUs = log ? PresentStamp(*stretch) : 0;
  Present();
  if (log) LogFrame(stampUs);
  lastPresentUs = nowUs;
  presentedOnce = true;
  changeSeenUs = pc::kNever;
}

// Presents a change when the display is ready for one and the present, which vsync may hold for up to
// a refresh, still leaves the wait its deadline.
bool PresentIfTime(uint64_t nowUs, uint64_t deadlineUs, const Stretch& stretch) {
  if (nowUs < NextPresentUs() || !FrameChanged()) return false;
  // A present may hold the wait for a refresh, so it waits for a longer wait; but a fast replay's waits
  // are all short, and its picture must still move.
  if (deadlineUs != pc::kNever && deadlineUs < nowUs + refreshUs + kFineWaitUs &&
      (Speed() <= 1 || nowUs < lastPresentUs + 2 * refreshUs))
    return false;
  PresentNow(nowUs, &stretch);
  return true;
}

// On X11, one sleep to the microsecond on the display's connection, the signals' pipe and a timer,
// where SDL's wait counts in milliseconds and needs a plain sleep after it for the rest: a timed wait
// then wakes once. (The timer is a timerfd: poll's own timeout may end up to a thousandth of its length
// late.) SDL's events are pumped first, so none waits in its queue or in Xlib's. With a controller
// attached SDL must poll it (its own wait would then wake every millisecond): every 10 ms. False where
// this cannot be done (another display system).
bool WaitOnDisplay(uint64_t wakeUs) {
  if (displayConnection < 0 || wakePipe[0] < 0 || wakeTimer < 0) return false;
  SDL_PumpEvents();
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
  if (SDL_NumJoysticks() > 0) wakeUs = std::min(wakeUs, WallUs() + kPadPollUs);
  itimerspec at{};
  const uint64_t atUs = WallEpochUs() + wakeUs;
  at.it_value = {static_cast<time_t>(atUs / 1'000'000), static_cast<long>(atUs % 1'000'000 * 1000)};
  if (timerfd_settime(wakeTimer, TFD_TIMER_ABSTIME, &at, nullptr) != 0) return false;
  pollfd waitFor[3] = {{displayConnection, POLLIN, 0}, {wakePipe[0], POLLIN, 0}, {wakeTimer, POLLIN, 0}};
  poll(waitFor, 3, -1);
  char drain[16];
  while (read(wakePipe[0], drain, sizeof drain) > 0) {
  }
  uint64_t expired;
  (void)!read(wakeTimer, &expired, sizeof expired);
  return true;
}

// Blocks until about wakeUs, or until an event comes: on X11 in one sleep (WaitOnDisplay); elsewhere
// on SDL's event queue, then a plain sleep for the last stretch, so a deadline is met within a
// fraction of a millisecond without spinning.
void BlockUntil(uint64_t wakeUs) {
  const uint64_t now = WallUs();
  if (now >= wakeUs) return;
  const uint64_t remaining = wakeUs - now;
  if (WaitOnDisplay(wakeUs)) return;
  if (remaining > kFineWaitUs) {
    const uint64_t ms = std::min<uint64_t>((remaining - 1000) / 1000, kLongestSleepUs / 1000);
    SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
  } else {
    std::this_thread::sleep_for(std::chrono::microseconds(remaining));
  }
}

}  // namespace

bool Start(std::string* error) {
  StartClock();
  // A tighter timer slack for this thread: the last stretch of a wait is a sleep that must end on time.
  prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
  if (!OpenVideo(error)) return false;
  SDL_StopTextInput();  // keys only; no input method between the keyboard and the game
  OpenPads();
  refreshUs = RefreshPeriodUs();
  std::string why;
  if (!OpenAudio(&why)) std::fprintf(stderr, "korvo: no sound device (%s); playing silently\n", why.c_str());
  const Settings& settings = CurrentSettings();
  SetAudioVolume(settings.mute ? 0 : settings.volume);

  sem_init(&wakeSemaphore, 0, 0);
  if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
  wakeTimer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  displayConnection = DisplayConnection();
  stopping = false;
  watcher = std::thread(WatchSignals);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);  // the terminal went away: an end like SIGTERM's

  if (const char* path = std::getenv("KORVO_TIMING_LOG"); path && *path) {
    timingLog = std::fopen(path, "w");
    if (timingLog)
      std::setvbuf(timingLog, nullptr, _IOLBF, 0);  // the bench follows it as it grows
    else
      std::fprintf(stderr, "korvo: cannot write the timing log %s\n", path);
  }
  OpenLogs();
  WatchDisplay(DisplayLost);
  return true;
}

void WhenDisplayLost(std::function<int()> endSession) { endForLostDisplay = std::move(endSession); }

void TakeCloseNow() {
  QueueClose();
  // The close goes in as TakeInput or CloseNow would take it (after the keys that came before it),
  // and its exception is caught here, before it could reach a caller that is not ours.
  try {
    if (waitingIn) TakeInput(*waitingIn);
    CloseNow();
  } catch (const pc::ProgramExit&) {
  }
}

void HoldLastScreen() {
  MarkDirty();
  PresentNow(WallUs());
  while (!signalled && !closeRequested) {
    AudioIdle(WallUs());
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, WaitMsUntil(HostDueUs(WallUs())))) continue;
    switch (e.type) {
      case SDL_QUIT:
        return;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) return;
        HandleEvent(e);
        if (FrameChanged()) PresentNow(WallUs());
        break;
      case SDL_CONTROLLERBUTTONDOWN:
        return;  // a pad's button, like a key
      case SDL_KEYDOWN:
        if (e.key.repeat) break;
        if (const HostKey host = HostKeyFor(e.key.keysym); host != HostKey::kNone) {
          DoHostKey(host);
          if (FrameChanged()) PresentNow(WallUs());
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
  std::signal(SIGHUP, SIG_DFL);
  sem_destroy(&wakeSemaphore);
  for (int* fd : {&wakePipe[0], &wakePipe[1], &wakeTimer}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  displayConnection = -1;
  if (timingLog) std::fclose(timingLog);
  timingLog = nullptr;
  CloseLogs();
  ClosePads();
  CloseAudio();
  CloseVideo();
  SDL_Quit();
}

}  // namespace sdlhost

using namespace sdlhost;

uint64_t HostNowUs() { return MachineUs(); }

void HostPump() {
  PumpEvents();
  TakeReplayDue();
  const uint64_t now = WallUs();
  if (CloseQueued() && now - lastWaitWallUs >= kCloseWithoutWaitUs) CloseNow();
  if (!FrameChanged()) return;
  // Presents wait in the sleeping pumps; only a program that never waits gets them from here.
  if (changeSeenUs == pc::kNever)
    changeSeenUs = now;
  else if (now - changeSeenUs >= kPumpOnlyPresentUs && now >= NextPresentUs())
    PresentNow(now);
}

// Machine time goes to the deadline exactly; the wall clock only decides when. Input that arrives
// meanwhile goes in at the machine time its arrival stands for.
void HostSleepUntil(uint64_t deadlineUs) {
  const Stretch stretch{MachineUs(), deadlineUs};
  const Waiting waiting(stretch);
  CatchUp();
  for (;;) {
    PumpEvents();
    TakeInput(stretch);
    const uint64_t endUs = WallFor(deadlineUs);
    const uint64_t now = WallUs();
    if (now >= endUs) break;
    if (PresentIfTime(now, endUs, stretch)) continue;
    uint64_t wake = std::min(endUs, HostDueUs(now));
    const uint64_t next = NextPresentUs();
    if (next > now && next + refreshUs + kFineWaitUs <= endUs && FrameChanged()) wake = std::min(wake, next);
    BlockUntil(wake);
  }
  TakeInput(stretch);  // what the wall clock's last stretch brought, up to the deadline
  AdvanceMachine(deadlineUs);
  lastWaitWallUs = WallUs();
  // "FROM DEADLINE RETURNED" in machine time; the return counts how late the wall clock let it go.
  if (timingLog) {
    const uint64_t late = lastWaitWallUs - std::min(lastWaitWallUs, WallFor(deadlineUs));
    std::fprintf(timingLog, "%llu %llu %llu\n", static_cast<unsigned long long>(stretch.fromUs),
                 static_cast<unsigned long long>(deadlineUs),
                 static_cast<unsigned long long>(deadlineUs +
                                                 static_cast<uint64_t>(static_cast<double>(late) * Speed())));
  }
}

// Machine time moves to the input that ends the idle wait, or to the deadline; a wait cut short by the
// host (to look at its flags) leaves it where it was.
void HostAwaitInput(uint64_t keyboardDeadlineUs) {
  // A replay's next input ends the idle wait at its own time, as the headless host's next event does.
  const uint64_t deadlineUs = std::min(keyboardDeadlineUs, NextReplayUs());
  const Stretch stretch{MachineUs(), deadlineUs};
  const Waiting waiting(stretch);
  lastWaitWallUs = WallUs();
  PumpEvents();
  if (TakeInput(stretch)) return;
  uint64_t now = WallUs();
  if (now >= NextPresentUs() && FrameChanged()) {
    PresentNow(now, &stretch);
    now = WallUs();
  }
  const uint64_t endUs = WallFor(deadlineUs);
  if (now < endUs && !pc::KeyboardInputPending()) {
    uint64_t wake = endUs;
    if (FrameChanged()) wake = std::min(wake, NextPresentUs());
    BlockUntil(std::min(wake, HostDueUs(now)));
    PumpEvents();
    if (TakeInput(stretch)) return;
  }
  if (deadlineUs != pc::kNever && WallUs() >= WallFor(deadlineUs)) {
    AdvanceMachine(deadlineUs);
    TakeInput(stretch);
  }
}

// A player's keys come when they come: an empty poll asks nothing of this host.
void HostKeyMissing() {}

// The audio side places changes on the wall clock.
void HostSpeakerChanged(uint64_t timeUs, uint16_t divisor) {
  LogSpeaker(timeUs, divisor);
  AudioSpeakerChanged(WallFor(timeUs), divisor);
}

void HostErrorText(const char* text) {
  // DOS ends its lines with CR LF; a terminal wants LF alone.
  for (const char* c = text; *c; c++)
    if (*c != '\r') std::fputc(*c, stderr);
  std::fflush(stderr);
}
