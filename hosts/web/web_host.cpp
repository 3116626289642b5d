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
#include <memory>
#include <string>
#include <vector>

#include "hosts/headless/key_names.h"
#include "hosts/headless/recording.h"
#ifdef KORVO_WEB_SCRIPTS
#include "hosts/headless/headless_options.h"
#include "hosts/headless/replay_check.h"
#include "hosts/headless/script.h"
#include "hosts/headless/sha256.h"
#include "hosts/headless/verify.h"
#endif
#include "hosts/sdl/sdl_scaler.h"
#include "hosts/shared/key_table.h"
#include "hosts/shared/phone_touch.h"
#include "platform/file_host.h"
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
// A new screen, changed in count rectangles only (first row, last row, first column, last column each;
// the whole screen after a change of mode or colours).
EM_JS(void, korvo_show, (int width, int height, const int* rects, int count),
      { Module.korvo.show(width, height, HEAP32.slice(rects >> 2, (rects >> 2) + 4 * count)); });
EM_ASYNC_JS(void, korvo_shot, (const char* name), { await Module.korvo.shot(UTF8ToString(name)); });
// pageMs: when the page's clock is at the change's machine time, so the page can place it on its audio
// clock.
EM_JS(void, korvo_speaker, (double timeUs, int divisor, double pageMs),
      { Module.korvo.speaker(timeUs, divisor, pageMs); });
// A replay has run out: the player has the game from now on.
EM_JS(void, korvo_takeover, (), { Module.korvo.takeover(); });
EM_JS(void, korvo_error_text, (const char* text), { Module.korvo.errorText(UTF8ToString(text)); });
// A replay's program made a file operation its recording does not hold: from now on its files are an
// empty folder in memory.
EM_JS(void, korvo_replay_left, (const char* why), { Module.korvo.replayLeft(UTF8ToString(why)); });

namespace webhost {
namespace {

// Waits for nothing but a key (or the tab shown again) set no timer: the page wakes the machine.
constexpr double kForever = -1;
// A machine more than this far behind the page's clock (a slow device, a debugger) is not raced
// forward: it goes on from where it is.
constexpr double kMaxLagMs = 250;
// A run that only pumps (never waits) still lets the browser draw this often.
constexpr double kPumpYieldMs = 50;
// The virtual clock lets the browser run after this much of the page's time.
constexpr double kScriptYieldMs = 20;

struct Input {
  uint64_t timeUs;  // script events: their machine time; live keys: 0, stamped when taken
  enum Kind { kDown, kUp, kShot, kEnd, kClose } kind;
  std::vector<pc::PcKey> keys;
  std::string file;
};

// The run stopped before the program ended (a script's end, or a wait for a key that cannot come).
struct Stop {
  std::string reason;
};

struct State {
  // Events on the virtual clock: a script's (run as fast as the page allows) or a replay's (paced by the
  // page's clock at speed, until it runs out and the player takes over).
  bool scripted = false;
  bool replaying = false;
  double speed = 1;  // machine time per page time while replaying
  uint64_t nowUs = 0;
  double originMs = 0;  // the page's clock at machine time 0 (moved on by lags and hidden spells)
  double lastYieldMs = 0;
  std::deque<Input> inputs;
  std::map<std::string, pc::PcKey> held;  // live keys down, by KeyboardEvent.code
  // What the session's recording holds: key transitions, and file lines (fileLine set) as the
  // program got them.
  struct Taken {
    uint64_t timeUs;
    pc::PcKey key;
    bool down;
    std::string fileLine;
  };
  std::vector<Taken> taken;
  bool replayDown[pc::kKeyCount] = {};  // keys a replay holds down
  std::string stopReason;
  // A check of a recording before its replay: nothing is shown or sounded, and the check sees the
  // game as the clock moves. It gives up once the page's clock passes checkUntilMs.
  bool checking = false;
  double checkUntilMs = 0;
#ifdef KORVO_WEB_SCRIPTS
  headless::ReplayCheck* observer = nullptr;
#endif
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
  int scaledRows[2] = {0, -1};
  std::vector<int> rects;  // changed in the frame last shown
};
State state;

// Machine time by the page's clock, in whole milliseconds, never before the machine's own.
uint64_t PageTimeUs() {
  const double ms = (korvo_now_ms() - state.originMs) * state.speed;
  const uint64_t us = ms <= 0 ? 0 : static_cast<uint64_t>(std::floor(ms)) * 1000;
  return std::max(us, state.nowUs);
}

// Whether every row must be drawn again: a first frame, another mode, other colours, the text screen.
bool AllChanged() {
  const pc::Machine& m = pc::machine;
  return !state.shownOnce || m.videoMode != state.shownMode || m.videoChanges != state.shownChanges ||
         m.videoMode != 0x13;
}

bool FrameChanged() {
  const pc::Machine& m = pc::machine;
  if (!state.shownOnce || m.videoMode != state.shownMode || m.videoChanges != state.shownChanges) return true;
  return m.videoMode == 0x13 && std::memcmp(state.shownFrame, FrameBuffer, sizeof state.shownFrame) != 0;
}

// The rectangles of graphics memory that differ from what is shown, as first row, last row, first
// column, last column. A row's changed columns are taken from its first to its last changed byte; rows
// closer than kSpanGap whose columns lie within kSpanGap of each other are one rectangle (a put of a
// few more pixels costs less than another put), and more than kMaxSpans become their bounding box.
constexpr int kSpanGap = 8;
constexpr size_t kMaxSpans = 8;
void ChangedRects(std::vector<int>* rects) {
  rects->clear();
  for (int y = 0; y < kScreenHeight; y++) {
    const uint8_t* shown = &state.shownFrame[static_cast<size_t>(y) * kScreenWidth];
    const uint8_t* now = &FrameBuffer[static_cast<size_t>(y) * kScreenWidth];
    if (std::memcmp(shown, now, kScreenWidth) == 0) continue;
    int x0 = 0, x1 = kScreenWidth - 1;
    while (shown[x0] == now[x0]) x0++;
    while (shown[x1] == now[x1]) x1--;
    bool merged = false;
    for (size_t r = 0; r < rects->size() && !merged; r += 4) {
      int* rect = &(*rects)[r];
      if (y - rect[1] > kSpanGap || x0 > rect[3] + kSpanGap || x1 < rect[2] - kSpanGap) continue;
      rect[1] = y;
      rect[2] = std::min(rect[2], x0);
      rect[3] = std::max(rect[3], x1);
      merged = true;
    }
    if (!merged) rects->insert(rects->end(), {y, y, x0, x1});
  }
  if (rects->size() <= 4 * kMaxSpans) return;
  int box[4] = {kScreenHeight, -1, kScreenWidth, -1};
  for (size_t r = 0; r < rects->size(); r += 4) {
    box[0] = std::min(box[0], (*rects)[r]);
    box[1] = std::max(box[1], (*rects)[r + 1]);
    box[2] = std::min(box[2], (*rects)[r + 2]);
    box[3] = std::max(box[3], (*rects)[r + 3]);
  }
  rects->assign(box, box + 4);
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
  if (state.checking || !FrameChanged()) return;
  PresentNow();
}

// A run that does not wait on the page's clock lets the browser draw and take events every so often.
// A check never yields: it runs to its end in one call (headless::VerifyRecording, between the page's
// call and the program, is built without Asyncify's unwinding).
struct CheckTooLong {};
void YieldEvery(double ms) {
  if (state.checking) {
    if (korvo_now_ms() > state.checkUntilMs) throw CheckTooLong{};
    return;
  }
  if (korvo_now_ms() - state.lastYieldMs < ms) return;
  PresentIfChanged();
  korvo_yield();
  state.lastYieldMs = korvo_now_ms();
}

void Take(pc::PcKey key, bool down) {
  pc::KeyArrived(key, down);
  // A replay's keys belong to the session's recording too: it starts with the replayed part.
  if (state.replaying) state.replayDown[pc::KeyIndex(key)] = down;
  if (!state.scripted || state.replaying) state.taken.push_back({state.nowUs, key, down, {}});
}

// The page's file layer: a replay's answers (from its recording) in front of the player's storage until
// the player takes over; every operation, with what the program got, into the session's recording.
class WebFiles : public pc::FileHost {
 public:
  pc::FileHost* answers = nullptr;
  bool Answer(pc::FileEvent& event) override { return answers != nullptr && answers->Answer(event); }
  void Took(const pc::FileEvent& event) override {
    if (answers != nullptr) answers->Took(event);
    if (!state.scripted || state.replaying)
      state.taken.push_back({state.nowUs, 0, false, headless::FileLineText(state.nowUs / 1000, event)});
  }
};
WebFiles webFiles;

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
        PresentNow();
        korvo_shot(event.file.c_str());
        break;
      case Input::kEnd:
        throw Stop{"end"};
      case Input::kClose:  // a window closed: the program ends at once, as korvo-headless ends it
        pc::AbandonOpenFiles();
        throw pc::ProgramExit{255};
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
  while (korvo_hidden()) korvo_wait(kForever);  // visibilitychange wakes the machine
  state.originMs = korvo_now_ms() - static_cast<double>(state.nowUs) / 1000 / state.speed;
}

// The page's clock when the machine's is at timeUs.
double PageMsAt(uint64_t timeUs) { return state.originMs + static_cast<double>(timeUs) / 1000 / state.speed; }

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
    const double deadlineMs = deadlineUs == pc::kNever ? 1e300 : PageMsAt(deadlineUs);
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
    korvo_wait(deadlineUs == pc::kNever ? kForever : deadlineMs - nowMs);
    state.lastYieldMs = korvo_now_ms();
  }
}

// A replay's events are the script's, paced: each is taken when the page's clock reaches its machine
// time (times the speed). A hidden tab freezes it as it freezes a live run; a machine that fell behind
// goes on from where it is. With whileReplaying, the wait ends when the player takes over early.
void PaceTo(uint64_t timeUs, bool whileReplaying) {
  for (;;) {
    if (whileReplaying && !state.replaying) return;
    if (korvo_hidden()) {
      FreezeUntilShown();
      continue;
    }
    const double nowMs = korvo_now_ms(), dueMs = PageMsAt(timeUs);
    if (nowMs - dueMs > kMaxLagMs) state.originMs += nowMs - dueMs;
    if (nowMs >= dueMs) return;
    PresentIfChanged();
    korvo_wait(dueMs - nowMs);
    state.lastYieldMs = korvo_now_ms();
  }
}

// The recording has run out: the player's keys count from now on, at the game's own pace, and the keys
// it still holds go up as if the player let them go now (where machine time next moves).
void TakeOver() {
  state.replaying = state.scripted = false;
  webFiles.answers = nullptr;  // the player's own files from now on
  state.originMs = korvo_now_ms() - static_cast<double>(state.nowUs) / 1000;
  state.speed = 1;
  for (int i = 0; i < pc::kKeyCount; i++)
    if (state.replayDown[i])
      state.inputs.push_back(
          {0, Input::kUp, {static_cast<pc::PcKey>((i & 0xFF) | (i & 0x100 ? pc::kExtended : 0))}, {}});
  korvo_takeover();
}

// forInput: the program waits for a key until timeUs; once the player has the game, the wait is the
// live one's.
void ReplayTo(uint64_t timeUs, bool forInput) {
  while (state.replaying && !state.inputs.empty() && state.inputs.front().timeUs <= timeUs) {
    PaceTo(state.inputs.front().timeUs, true);
    if (!state.replaying) break;
    state.nowUs = std::max(state.nowUs, state.inputs.front().timeUs);
    TakeInputs();
    if (state.inputs.empty()) TakeOver();
  }
  if (forInput && !state.replaying) {
    state.nowUs = std::max(state.nowUs, std::min(PageTimeUs(), timeUs));
    return;
  }
  PaceTo(timeUs, forInput);
  state.nowUs = std::max(state.nowUs, timeUs);
}

}  // namespace

void StartLive() {
  state.scripted = state.replaying = false;
  state.speed = 1;
  state.nowUs = 0;
  state.inputs.clear();
  state.held.clear();
  state.taken.clear();
  state.stopReason.clear();
  state.shownOnce = false;
  state.originMs = state.lastYieldMs = korvo_now_ms();
  webFiles.answers = nullptr;
  pc::SetFileHost(&webFiles);
}

#ifdef KORVO_WEB_SCRIPTS
namespace {

// What a script's lines are run for: a test's script, a replay, or the check of a recording.
enum class Use { kScript, kReplay, kCheck };

// The events of a script's lines on the virtual clock. A replay leaves out what only korvo-headless
// does (shots, an end), as the window's replay does; a check takes no shots and, as korvo-headless
// does, stops just after a recorded session's end.
std::vector<Input> ScriptEvents(const std::vector<headless::ScriptLine>& lines, Use use) {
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
        if (use == Use::kScript) events.push_back({us, Input::kShot, {}, line.file});
        break;
      case headless::ScriptLine::kEnd:
        if (use != Use::kReplay) events.push_back({us, Input::kEnd, {}, {}});
        break;
      case headless::ScriptLine::kClose:
        events.push_back({us, Input::kClose, {}, {}});
        break;
      case headless::ScriptLine::kExit:  // the program ends there by itself
        if (use == Use::kCheck) events.push_back({us + 1, Input::kEnd, {}, {}});
        break;
      case headless::ScriptLine::kFile:  // given when the program asks (a ReplayCheck)
        break;
    }
  }
  // Events of the same time keep the script's order, as korvo-headless delivers them.
  std::stable_sort(events.begin(), events.end(),
                   [](const Input& a, const Input& b) { return a.timeUs < b.timeUs; });
  return events;
}

std::vector<Input> loadedReplay;
// The replay's file results, given to the program until the player takes over.
std::unique_ptr<headless::ReplayCheck> replayFiles;

// The check's runner: the recording on this host's virtual clock, as korvo-headless runs it, with
// check as the file layer and the witness of the games.
headless::RunEnd RunChecked(const headless::Recording& recording, headless::ReplayCheck& check) {
  StartLive();
  state.scripted = state.checking = true;
  const std::vector<Input> events = ScriptEvents(recording.lines, Use::kCheck);
  state.inputs.assign(events.begin(), events.end());
  check.onDiverge = [](const std::string& why) { throw Stop{"the replay left its recording: " + why}; };
  webFiles.answers = &check;
  state.observer = &check;
  pc::ResetMachine(recording.startHundredths);
  headless::RunEnd end;
  try {
    RunProgram();
  } catch (const pc::ProgramExit& exit) {
    end.exitCode = exit.code;
  } catch (const Stop& stop) {
    end.exitCode = 124;
    end.stopped = true;
    end.stopReason = stop.reason;
  }
  end.endUs = state.nowUs;
  // What the program left half done is dropped; nothing of it is anywhere.
  pc::AbandonOpenFiles();
  return end;
}

}  // namespace

bool StartScript(const std::string& text, std::string* error) {
  headless::RecordingHeader header;
  std::vector<headless::ScriptLine> lines;
  if (!headless::ReadRecordingHeader(text, &header, error) || !headless::ParseScript(text, &lines, error))
    return false;
  StartLive();
  state.scripted = true;
  const std::vector<Input> events = ScriptEvents(lines, Use::kScript);
  state.inputs.assign(events.begin(), events.end());
  // As korvo-headless --script: a recording that holds its file results gets them from there, and the
  // run stops where the program leaves them.
  std::vector<headless::TimedFileEvent> files = headless::FileResultsIn(lines);
  if (headless::HoldsFileResults(header, files)) {
    replayFiles = std::make_unique<headless::ReplayCheck>(std::move(files), true);
    replayFiles->onDiverge = [](const std::string& why) {
      throw Stop{"the replay left its recording: " + why};
    };
    webFiles.answers = replayFiles.get();
  }
  return true;
}

bool LoadReplay(const std::string& text, uint32_t* startHundredths, std::string* error) {
  headless::Recording recording;
  if (!headless::ReadRecording(text, &recording, error)) return false;
  *startHundredths = recording.startHundredths;
  loadedReplay = ScriptEvents(recording.lines, Use::kReplay);
  // As the window's replay: a recording without file results plays in an empty folder in memory.
  const bool holdsFiles = headless::HoldsFileResults(recording.header, recording.files);
  replayFiles = std::make_unique<headless::ReplayCheck>(std::move(recording.files), holdsFiles);
  replayFiles->onDiverge = [](const std::string& why) { korvo_replay_left(why.c_str()); };
  return true;
}

std::string CheckRecording(const std::string& text, double limitMs) {
  state.checkUntilMs = korvo_now_ms() + limitMs;
  headless::VerifyReport report;
  try {
    report = headless::VerifyRecording(text, KORVO_VERSION, RunChecked);
  } catch (const CheckTooLong&) {
    pc::AbandonOpenFiles();
    report = headless::VerifyReport{};
    report.outcome = headless::VerifyReport::Outcome::kLimit;
    report.detail = "the check took more than " + std::to_string(static_cast<int>(limitMs / 1000)) +
                    " s of the page's time";
    report.sha256 = headless::Sha256Hex(text);
    report.checkedBy = KORVO_VERSION;
  }
  state.checking = false;
  state.observer = nullptr;
  webFiles.answers = nullptr;
  state.inputs.clear();
  return headless::ReportJson(report);
}

void StartReplay(double speed) {
  StartLive();
  std::fill(std::begin(state.replayDown), std::end(state.replayDown), false);
  state.inputs.assign(loadedReplay.begin(), loadedReplay.end());
  std::vector<Input>().swap(loadedReplay);
  state.scripted = state.replaying = true;
  webFiles.answers = replayFiles.get();
  SetSpeed(speed);
  if (state.inputs.empty()) TakeOver();
}
#endif

void TakeOverNow() {
  if (!state.replaying) return;
  state.inputs.clear();
  TakeOver();
}

void SetSpeed(double speed) {
  if (!state.replaying || !(speed > 0)) return;
  // The page's clock goes on from the machine's present time at the new pace.
  state.originMs = korvo_now_ms() - static_cast<double>(state.nowUs) / 1000 / speed;
  state.speed = speed;
}

void PresentNow() {
  std::vector<int>& rects = state.rects;
  const bool all = AllChanged();
  if (!all) ChangedRects(&rects);
  RenderRgba();
  if (all) rects.assign({0, state.height - 1, 0, state.width - 1});
  korvo_show(state.width, state.height, rects.data(), static_cast<int>(rects.size() / 4));
}

std::string StopReason() { return state.stopReason; }

std::string Recording(uint32_t startHundredths, int exitCode, bool endNow) {
  // The window's recording format (docs/RECORDINGS.md), so korvo and korvo-headless replay it.
  std::string out = headless::RecordingHeaderText(KORVO_VERSION, headless::TimeOfDayText(startHundredths),
                                                  "FILE", headless::kRecordingFormat);
  for (const State::Taken& t : state.taken) {
    if (!t.fileLine.empty()) {
      out += t.fileLine;
      continue;
    }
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
// scales it: RGBA, row after row. Only the output rows that read source rows first..last are scaled
// again (all of them at a new size); WebScaledRows then says which, for the page's dirty rectangle.
extern "C" EMSCRIPTEN_KEEPALIVE const uint32_t* WebScale(int destW, int destH, int first, int last) {
  static int rows[2];
  if (state.width == 0 || destW <= 0 || destH <= 0) return nullptr;
  state.scaled.resize(static_cast<size_t>(destW) * static_cast<size_t>(destH));
  state.scaler.ScaleRows(state.rgba.data(), state.width, state.height, state.scaled.data(), destW, destH,
                         destW, first, last, &rows[0], &rows[1]);
  state.scaledRows[0] = rows[0];
  state.scaledRows[1] = rows[1];
  return state.scaled.data();
}

extern "C" EMSCRIPTEN_KEEPALIVE const int* WebScaledRows() { return state.scaledRows; }

// The screen as the machine shows it now (320x200 or 640x400), RGBA, for the page's tests.
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* WebScreen() { return webhost::RgbaBytes(); }
extern "C" EMSCRIPTEN_KEEPALIVE int WebScreenWidth() { return state.width; }
extern "C" EMSCRIPTEN_KEEPALIVE int WebScreenHeight() { return state.height; }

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
  if (state.replaying) {
    webhost::ReplayTo(state.nowUs, false);
    return webhost::YieldEvery(webhost::kPumpYieldMs);
  }
  if (state.scripted) return webhost::AdvanceScriptTo(state.nowUs);
  // Keys wait for the program's next wait: input enters the machine only where its clock moves. A
  // program that computes without waiting still lets the page draw and take keys.
  webhost::YieldEvery(webhost::kPumpYieldMs);
}

void HostSleepUntil(uint64_t deadlineUs) {
#ifdef KORVO_WEB_SCRIPTS
  if (state.observer != nullptr) state.observer->Observe(state.nowUs);
#endif
  if (state.replaying) return webhost::ReplayTo(deadlineUs, false);
  if (state.scripted) return webhost::AdvanceScriptTo(deadlineUs);
  webhost::LiveWait(deadlineUs, false);
}

void HostAwaitInput(uint64_t deadlineUs) {
#ifdef KORVO_WEB_SCRIPTS
  if (state.observer != nullptr) state.observer->Observe(state.nowUs);
#endif
  // A replay holds events until it runs out, when the player takes over.
  if (state.replaying) return webhost::ReplayTo(std::min(deadlineUs, state.inputs.front().timeUs), true);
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
  if (state.scripted && !state.replaying && state.inputs.empty()) throw webhost::Stop{"waiting for a key"};
}

void HostSpeakerChanged(uint64_t timeUs, uint16_t divisor) {
  if (state.checking) return;
  korvo_speaker(static_cast<double>(timeUs), divisor, webhost::PageMsAt(timeUs));
}

void HostErrorText(const char* text) {
  if (!state.checking) korvo_error_text(text);
}
