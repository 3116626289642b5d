// The browser host. One clock model with the headless host: machine time moves only in waits (by
// exactly the time asked) and in idle waits for input (to the input, in whole milliseconds); input
// enters the machine only there, stamped with that machine time, so what the machine took replays
// exactly in korvo-headless. A live run paces the waits by the page's clock; the program's waits
// yield to the browser (Asyncify) until the page's clock reaches the deadline or a key comes.
#include "hosts/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "hosts/headless/key_names.h"
#include "hosts/headless/recording.h"
#ifdef KORVO_WEB_SCRIPTS
#include "hosts/headless/script.h"
#endif
#include "hosts/sdl/sdl_scaler.h"
#include "hosts/shared/key_table.h"
#include "hosts/shared/phone_touch.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/machine_state.h"
#include "platform/screen_image.h"
#include "shell/program.h"

// ---- The page's side (hosts/web/page/page.js defines Module.korvo) -----------------------------------
// Waits until ms have passed or the page wakes the machine (a key, the tab shown again).
EM_ASYNC_JS(void, korvo_wait, (double ms), { await Module.korvo.wait(ms); });
// Lets the browser run (events, drawing) without waiting for time to pass.
EM_ASYNC_JS(void, korvo_yield, (), { await Module.korvo.yieldNow(); });
EM_JS(double, korvo_now_ms, (), { return performance.now(); });
EM_JS(int, korvo_hidden, (), { return document.hidden ? 1 : 0; });
EM_JS(void, korvo_show, (const uint8_t* rgba, int width, int height),
      { Module.korvo.show(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height); });
EM_ASYNC_JS(void, korvo_shot, (const char* name, const uint8_t* rgba, int width, int height), {
  await Module.korvo.shot(UTF8ToString(name), HEAPU8.slice(rgba, rgba + width * height * 4), width, height);
});
// originMs: the page's clock at machine time 0, so the page can place the change on its audio clock.
EM_JS(void, korvo_speaker, (double timeUs, int divisor, double originMs),
      { Module.korvo.speaker(timeUs, divisor, originMs); });
EM_JS(void, korvo_error_text, (const char* text), { Module.korvo.errorText(UTF8ToString(text)); });

namespace webhost {
namespace {

// A wait on the page's clock blocks at most this long before it looks at the tab again.
constexpr double kMaxBlockMs = 250;
// A machine more than this far behind the page's clock (a slow device, a debugger) is not raced
// forward: it goes on from where it is.
constexpr double kMaxLagMs = 250;
// A run that only pumps (never waits) still lets the browser draw this often.
constexpr double kPumpYieldMs = 50;
// The virtual clock lets the browser run after this much of the page's time.
constexpr double kScriptYieldMs = 20;

struct Input {
  uint64_t timeUs;  // script events: their machine time; live keys: 0, stamped when taken
  enum Kind { kDown, kUp, kShot, kEnd } kind;
  std::vector<pc::PcKey> keys;
  std::string file;
};

// The run stopped before the program ended (a script's end, or a wait for a key that cannot come).
struct Stop {
  std::string reason;
};

struct State {
  bool scripted = false;
  uint64_t nowUs = 0;
  double originMs = 0;  // the page's clock at machine time 0 (moved on by lags and hidden spells)
  double lastYieldMs = 0;
  std::deque<Input> inputs;
  std::map<std::string, pc::PcKey> held;  // live keys down, by KeyboardEvent.code
  struct Taken {
    uint64_t timeUs;
    pc::PcKey key;
    bool down;
  };
  std::vector<Taken> taken;
  std::string stopReason;
  // What the page shows now.
  bool shownOnce = false;
  uint8_t shownMode = 0;
  uint32_t shownChanges = 0;
  uint8_t shownFrame[kFrameBufferSize] = {};
  std::vector<uint32_t> rgba;  // bytes R, G, B, A in memory, as the page and the scaler take them
  int width = 0, height = 0;   // of rgba
  // The window's sharp scaling, into the page's canvas at its size in device pixels.
  sdlhost::SharpScaler scaler;
  std::vector<uint32_t> scaled;
};
State state;

// Machine time by the page's clock, in whole milliseconds, never before the machine's own.
uint64_t PageTimeUs() {
  const double ms = korvo_now_ms() - state.originMs;
  const uint64_t us = ms <= 0 ? 0 : static_cast<uint64_t>(std::floor(ms)) * 1000;
  return std::max(us, state.nowUs);
}

bool FrameChanged() {
  const pc::Machine& m = pc::machine;
  if (!state.shownOnce || m.videoMode != state.shownMode || m.videoChanges != state.shownChanges) return true;
  return m.videoMode == 0x13 && std::memcmp(state.shownFrame, FrameBuffer, sizeof state.shownFrame) != 0;
}

const uint8_t* RgbaBytes() { return reinterpret_cast<const uint8_t*>(state.rgba.data()); }

// The screen as the headless host's PNG has it, as RGBA.
void RenderRgba() {
  if (pc::machine.videoMode == 0x13) {
    state.rgba.resize(kFrameBufferSize);
    pc::RenderGraphicsRgba(reinterpret_cast<uint8_t*>(state.rgba.data()));
    state.width = kScreenWidth;
    state.height = kScreenHeight;
  } else {
    const pc::RgbImage image = pc::RenderScreen();
    state.rgba.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    uint8_t* out = reinterpret_cast<uint8_t*>(state.rgba.data());
    for (size_t i = 0; i < state.rgba.size(); i++) {
      std::memcpy(&out[i * 4], &image.rgb[i * 3], 3);
      out[i * 4 + 3] = 255;
    }
    state.width = image.width;
    state.height = image.height;
  }
  state.shownOnce = true;
  state.shownMode = pc::machine.videoMode;
  state.shownChanges = pc::machine.videoChanges;
  std::memcpy(state.shownFrame, FrameBuffer, sizeof state.shownFrame);
}

void PresentIfChanged() {
  if (!FrameChanged()) return;
  PresentNow();
}

// A run that does not wait on the page's clock lets the browser draw and take events every so often.
void YieldEvery(double ms) {
  if (korvo_now_ms() - state.lastYieldMs < ms) return;
  PresentIfChanged();
  korvo_yield();
  state.lastYieldMs = korvo_now_ms();
}

void Take(pc::PcKey key, bool down) {
  pc::KeyArrived(key, down);
  if (!state.scripted) state.taken.push_back({state.nowUs, key, down});
}

// Delivers what is due by machine time nowUs: every live key (stamped now), script events up to now.
void TakeInputs() {
  while (!state.inputs.empty()) {
    Input& in = state.inputs.front();
    if (state.scripted && in.timeUs > state.nowUs) break;
    Input event = std::move(in);
    state.inputs.pop_front();
    switch (event.kind) {
      case Input::kDown:
        for (pc::PcKey k : event.keys) Take(k, true);
        break;
      case Input::kUp:
        for (auto k = event.keys.rbegin(); k != event.keys.rend(); ++k) Take(*k, false);
        break;
      case Input::kShot:
        RenderRgba();
        korvo_shot(event.file.c_str(), RgbaBytes(), state.width, state.height);
        break;
      case Input::kEnd:
        throw Stop{"end"};
    }
  }
}

// Script runs: the virtual clock moves to timeUs, delivering the events on the way at their times.
void AdvanceScriptTo(uint64_t timeUs) {
  while (!state.inputs.empty() && state.inputs.front().timeUs <= timeUs) {
    state.nowUs = std::max(state.nowUs, state.inputs.front().timeUs);
    TakeInputs();
  }
  state.nowUs = std::max(state.nowUs, timeUs);
  YieldEvery(kScriptYieldMs);
}

// A hidden tab freezes the machine: its keys go up, its clock stops until the tab is shown again.
void ReleaseHeldKeys() {
  for (const auto& [code, key] : state.held) state.inputs.push_back({0, Input::kUp, {key}, {}});
  state.held.clear();
}

void FreezeUntilShown() {
  while (korvo_hidden()) korvo_wait(1000);
  state.originMs = korvo_now_ms() - static_cast<double>(state.nowUs) / 1000;
}

// Waits on the page's clock until machine time deadlineUs (or kNever) or, when forInput, a key. Keys
// enter only here, stamped with the machine time the page's clock gives, in whole milliseconds, as a
// korvo-headless script would state them: never at the time the last wait ended (a script's event
// there belongs to that wait), never past this wait's deadline.
void LiveWait(uint64_t deadlineUs, bool forInput) {
  uint64_t earliest = state.nowUs + 1000;
  for (;;) {
    const bool hidden = korvo_hidden();
    if (hidden) ReleaseHeldKeys();
    const double nowMs = korvo_now_ms();
    const double deadlineMs =
        deadlineUs == pc::kNever ? 1e300 : state.originMs + static_cast<double>(deadlineUs) / 1000;
    if (deadlineUs != pc::kNever && nowMs - deadlineMs > kMaxLagMs) state.originMs += nowMs - deadlineMs;
    if (!state.inputs.empty() && earliest <= deadlineUs) {
      state.nowUs = std::min(std::max(PageTimeUs(), earliest), deadlineUs);
      earliest = state.nowUs;
      TakeInputs();
      if (forInput) return;
    }
    if (hidden) {
      FreezeUntilShown();
      continue;
    }
    if (nowMs >= deadlineMs) {
      state.nowUs = std::max(state.nowUs, deadlineUs);
      return;
    }
    PresentIfChanged();
    korvo_wait(std::min(deadlineMs - nowMs, kMaxBlockMs));
    state.lastYieldMs = korvo_now_ms();
  }
}

}  // namespace

void StartLive() {
  state.scripted = false;
  state.nowUs = 0;
  state.inputs.clear();
  state.held.clear();
  state.taken.clear();
  state.stopReason.clear();
  state.shownOnce = false;
  state.originMs = state.lastYieldMs = korvo_now_ms();
}

#ifdef KORVO_WEB_SCRIPTS
bool StartScript(const std::string& text, std::string* error) {
  std::vector<headless::ScriptLine> lines;
  if (!headless::ParseScript(text, &lines, error)) return false;
  StartLive();
  state.scripted = true;
  std::vector<Input> events;
  for (const headless::ScriptLine& line : lines) {
    const uint64_t us = line.timeMs * 1000;
    switch (line.kind) {
      case headless::ScriptLine::kPress:
        events.push_back({us, Input::kDown, line.keys, {}});
        events.push_back({(line.timeMs + line.holdMs) * 1000, Input::kUp, line.keys, {}});
        break;
      case headless::ScriptLine::kDown:
        events.push_back({us, Input::kDown, line.keys, {}});
        break;
      case headless::ScriptLine::kUp:
        events.push_back({us, Input::kUp, line.keys, {}});
        break;
      case headless::ScriptLine::kShot:
        events.push_back({us, Input::kShot, {}, line.file});
        break;
      case headless::ScriptLine::kEnd:
        events.push_back({us, Input::kEnd, {}, {}});
        break;
      case headless::ScriptLine::kClose:  // lines of a window session's recording: no page closes
      case headless::ScriptLine::kExit:
        break;
    }
  }
  // Events of the same time keep the script's order, as korvo-headless delivers them.
  std::stable_sort(events.begin(), events.end(),
                   [](const Input& a, const Input& b) { return a.timeUs < b.timeUs; });
  state.inputs.assign(events.begin(), events.end());
  return true;
}
#endif

void PresentNow() {
  RenderRgba();
  korvo_show(RgbaBytes(), state.width, state.height);
}

std::string StopReason() { return state.stopReason; }

std::string Recording(uint32_t startHundredths, int exitCode, bool endNow) {
  // The window's recording format (docs/RECORDINGS.md), so korvo and korvo-headless replay it.
  std::string out =
      headless::RecordingHeaderText(KORVO_VERSION, headless::TimeOfDayText(startHundredths), "FILE");
  for (const State::Taken& t : state.taken) {
    const std::string name = headless::KeyName(t.key);
    if (name.empty()) continue;  // no keyboard sends it, so the page never does
    out += std::to_string(t.timeUs / 1000) + " " + name + (t.down ? " down\n" : " up\n");
  }
  if (exitCode >= 0)
    return out + std::to_string(state.nowUs / 1000) + " exit " + std::to_string(exitCode) + "\n";
  // A session still going: without an end line the replay stops at the program's first look for a key
  // after the last line. With one, it shows what the page shows now: the program waits from nowUs on,
  // and has drawn what it drew at nowUs, which a replay's screen shows a millisecond later.
  if (endNow) out += std::to_string(state.nowUs / 1000 + 1) + " end\n";
  return out;
}

// For the entry points: runs the program, giving the exit code or 124 when a script stopped it.
int RunGuarded() {
  try {
    RunProgram();
  } catch (const pc::ProgramExit& exit) {
    PresentNow();
    return exit.code;
  } catch (const Stop& stop) {
    char reason[96];
    std::snprintf(reason, sizeof reason, "stopped: %s at %llu ms", stop.reason.c_str(),
                  static_cast<unsigned long long>(state.nowUs / 1000));
    state.stopReason = reason;
    PresentNow();
    return 124;
  }
  return 0;
}

}  // namespace webhost

using webhost::state;

// The screen last shown, scaled sharp to destW x destH (the canvas in device pixels) as the window
// scales it: RGBA, row after row.
extern "C" EMSCRIPTEN_KEEPALIVE const uint32_t* WebScale(int destW, int destH) {
  if (state.width == 0 || destW <= 0 || destH <= 0) return nullptr;
  state.scaled.resize(static_cast<size_t>(destW) * static_cast<size_t>(destH));
  state.scaler.Scale(state.rgba.data(), state.width, state.height, state.scaled.data(), destW, destH, destW);
  return state.scaled.data();
}

// Where the page writes a key's KeyboardEvent.code before it calls WebKey.
extern "C" EMSCRIPTEN_KEEPALIVE char* WebKeyName() {
  static char name[32];
  return name;
}

// A key from the page, by KeyboardEvent.code; 1 when the machine has that key (the page then keeps it
// from the browser).
extern "C" EMSCRIPTEN_KEEPALIVE int WebKey(const char* code, int down, int ctrl) {
  if (state.scripted) return 0;
  if (down) {
    const pc::PcKey key = hostkeys::PcKeyForCode(code, ctrl != 0);
    if (key == 0) return 0;
    if (state.held.count(code)) return 1;  // the browser's own repeat: the machine makes its own
    state.held[code] = key;
    state.inputs.push_back({0, webhost::Input::kDown, {key}, {}});
    return 1;
  }
  auto at = state.held.find(code);
  if (at == state.held.end()) return 0;
  state.inputs.push_back({0, webhost::Input::kUp, {at->second}, {}});
  state.held.erase(at);
  return 1;
}

namespace {
std::map<int, phonetouch::Pointer> pointers;  // by the page's pointer id
}  // namespace

// A finger or the mouse on the picture, at (x, y) in its pixels: kind 0 down, 1 move, 2 up or cancelled.
// Gives a mask of the phone's keys now drawn pressed (1 << Part).
extern "C" EMSCRIPTEN_KEEPALIVE int WebPointer(int id, int kind, double x, double y) {
  if (!state.scripted) {
    phonetouch::Pointer& pointer = pointers[id];
    const std::vector<phonetouch::KeyChange> changes = kind == 0   ? pointer.Down(x, y)
                                                       : kind == 1 ? pointer.Move(x, y)
                                                                   : pointer.Up();
    for (const phonetouch::KeyChange& c : changes)
      state.inputs.push_back({0, c.down ? webhost::Input::kDown : webhost::Input::kUp, {c.key}, {}});
    if (kind == 2) pointers.erase(id);
  }
  int pressed = 0;
  for (const auto& [pointerId, pointer] : pointers)
    if (pointer.Pressed() != phonetouch::Part::kNone) pressed |= 1 << static_cast<int>(pointer.Pressed());
  return pressed;
}

// The box a part of the phone is drawn in, as four ints (x1, y1, x2, y2, inclusive), for the pressed look.
extern "C" EMSCRIPTEN_KEEPALIVE const int* WebPartBox(int part) {
  static int box[4];
  const phonetouch::Box b = phonetouch::BoxOf(static_cast<phonetouch::Part>(part));
  box[0] = b.x1, box[1] = b.y1, box[2] = b.x2, box[3] = b.y2;
  return box;
}

uint64_t HostNowUs() { return state.nowUs; }

void HostPump() {
  if (state.scripted) return webhost::AdvanceScriptTo(state.nowUs);
  // Keys wait for the program's next wait: input enters the machine only where its clock moves. A
  // program that computes without waiting still lets the page draw and take keys.
  webhost::YieldEvery(webhost::kPumpYieldMs);
}

void HostSleepUntil(uint64_t deadlineUs) {
  if (state.scripted) return webhost::AdvanceScriptTo(deadlineUs);
  webhost::LiveWait(deadlineUs, false);
}

void HostAwaitInput(uint64_t deadlineUs) {
  if (state.scripted) {
    // Nothing can change until the next scripted event; without one the program would wait forever.
    if (state.inputs.empty()) throw webhost::Stop{"waiting for a key"};
    return webhost::AdvanceScriptTo(std::min(deadlineUs, state.inputs.front().timeUs));
  }
  if (pc::KeyboardInputPending()) return;
  webhost::LiveWait(deadlineUs, true);
}

// As korvo-headless: once the script is over, a program that looks for a key would only find none.
void HostKeyMissing() {
  if (state.scripted && state.inputs.empty()) throw webhost::Stop{"waiting for a key"};
}

void HostSpeakerChanged(uint64_t timeUs, uint16_t divisor) {
  korvo_speaker(static_cast<double>(timeUs), divisor, state.originMs);
}

void HostErrorText(const char* text) { korvo_error_text(text); }
