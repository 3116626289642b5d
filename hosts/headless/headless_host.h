// The headless host: a virtual clock that moves only when the program waits, keys from a script,
// and the screen, speaker and error text kept for whoever ran the program (korvo-headless, tests).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine_state.h"

namespace headless {

enum class EventKind { KeyDown, KeyUp, Call, End };

struct Event {
  uint64_t timeUs;
  EventKind kind;
  std::vector<pc::PcKey> keys;  // KeyDown presses them in order, KeyUp releases them in reverse
  std::function<void()> call;   // Call: run at that machine time (a screenshot, a probe)
};

// The run stopped before the program ended: the script said so, or the program waits for a key
// that will never come.
struct Stop {
  uint64_t timeUs;
  std::string reason;  // "end", "waiting for a key", or where a replay left its recording
};

struct SpeakerChange {
  uint64_t timeUs;
  uint16_t divisor;  // 0: silent
};

// The time of day at the start of a run unless it is given: noon, in hundredths of a second.
inline constexpr uint32_t kDefaultStartHundredths = 12u * 60 * 60 * 100;
// How long a key press is held unless it says.
inline constexpr uint64_t kDefaultHoldMs = 50;

// Resets the machine and the clock to 0 and forgets every event and output.
void Start(uint32_t startHundredths = kDefaultStartHundredths);
// Adds events; they are delivered in time order, events of the same time in the order added.
void Schedule(Event event);
void Press(uint64_t atMs, std::vector<pc::PcKey> keys, uint64_t holdMs = kDefaultHoldMs);
void EndAt(uint64_t atMs);
void CallAt(uint64_t atMs, std::function<void()> call);

// The times (ms) of calls given to CallAt that have not run yet, in time order, forgotten once taken.
// Start does not forget them, so a test can tell a check that never ran from one that passed: the
// run ended, or the clock was reset, before it was due.
std::vector<uint64_t> TakeCallsNotRun();

const std::vector<SpeakerChange>& SpeakerLog();
const std::string& ErrorText();
// Run-time messages also go to standard error when set (korvo-headless).
void EchoErrors(bool echo);

// With this set, the run also stops when the program finds no key waiting once the script is over
// (korvo-headless: a game left to run on needs a later line). Without it, only a wait for a key that
// can never come stops the run (the second empty poll in a row, or a read), which suits tests that
// poll the machine themselves.
void StopOnMissingKey(bool stop);

// Called with the machine time whenever the clock is about to move (a wait or an idle wait begins):
// the screen as the program left it is what shows from then on (korvo-headless --gif).
void WatchClock(std::function<void(uint64_t nowUs)> watcher);

// Runs the program's entry (or any part of it) until it ends; the exit code, or 124 with the stop.
struct Outcome {
  int exitCode;
  bool stopped;
  Stop stop;
};
Outcome Run(const std::function<void()>& entry);

}  // namespace headless
