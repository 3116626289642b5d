// The window's machine clock, on the headless host's model: machine time moves only in waits (by
// exactly the time asked) and in idle waits for input (to the whole millisecond at which the input
// came). The wall clock only paces it: a wait ends when the wall clock reaches the wall time of its
// deadline. Input waits in a queue until the machine's time moves, and is taken in with the machine
// time at which the machine took it, so a recording of those times replays exactly headless.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/machine_state.h"

namespace sdlhost {

// Starts both clocks at 0.
void StartClock();
// Microseconds on the wall clock since StartClock (steady; any thread may ask).
uint64_t WallUs();
// CLOCK_MONOTONIC's microseconds at StartClock: wall time t is CLOCK_MONOTONIC's WallEpochUs() + t.
uint64_t WallEpochUs();
// The machine clock (HostNowUs).
uint64_t MachineUs();
// The wall time at which the machine may reach machineUs; kNever stays kNever.
uint64_t WallFor(uint64_t machineUs);
// Machine time per wall time (a replay's --speed); the pace changes from the present moment on.
void SetSpeed(double speed);
double Speed();
// The machine's clock stops (a minimised window, a pause of the host): from now until ResumeClock
// the wall clock passes without the machine.
void HoldClock();
void ResumeClock();

// Host input on its way to the machine; the arrival is the wall time now.
void QueueKey(pc::PcKey key, bool down);
// The window was closed or a signal came: the program ends (status 255) where the machine next takes
// input.
void QueueClose();
bool CloseQueued();

// One stretch of machine time that may move, from the machine time now to at most toUs (kNever: until
// input comes). Input and presents inside it are stamped at whole milliseconds after its start.
struct Stretch {
  uint64_t fromUs, toUs;
};
// Takes queued input that arrived by the wall time now into the machine, each with its stamp in the
// stretch; the machine clock moves to the last one. True when something was taken. Throws
// pc::ProgramExit{255} for a close.
bool TakeInput(const Stretch& stretch);
// Ends the program for a close at the machine time now (a program that does not wait).
[[noreturn]] void CloseNow();
// The machine time that a present now shows: the screen as it stands at that time in the stretch.
uint64_t PresentStamp(const Stretch& stretch);
// Moves the machine clock forward to timeUs (a wait reached its deadline).
void AdvanceMachine(uint64_t timeUs);
// A timed wait begins: when the machine has fallen far behind the wall clock (a stall, a busy system)
// it resumes from the present moment instead of hurrying to catch up.
void CatchUp();

// A replay: input in machine time, taken when the machine's time reaches it (as korvo-headless takes
// a script's), while the player's keys are dropped. When the last is taken, keys it still holds go up,
// the player's keys count again and onTakeover runs.
struct ReplayInput {
  uint64_t timeUs;
  bool close;
  pc::PcKey key;
  bool down;
};
void StartReplay(std::vector<ReplayInput> inputs, std::function<void()> onTakeover);
// The machine time of the next replayed input, or kNever.
uint64_t NextReplayUs();
// Takes replayed input due at the machine time now (a pump, as the headless host does).
void TakeReplayDue();

// Who sees the input the machine takes, with its machine time (the recorder).
using KeyWatcher = std::function<void(uint64_t timeUs, pc::PcKey key, bool down)>;
using CloseWatcher = std::function<void(uint64_t timeUs)>;
void WatchInput(KeyWatcher onKey, CloseWatcher onClose);

}  // namespace sdlhost
