// The window's machine clock and the queue in which input waits for it (see sdl_clock.h).
#include "hosts/sdl/sdl_clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <iterator>
#include <type_traits>

#include "platform/machine_state.h"

namespace sdlhost {
namespace {

using Clock = std::chrono::steady_clock;

// Behind the wall clock by more than this at the start of a timed wait, the machine stops trying to
// catch up: a step never runs faster than its wait to make up for a stall.
constexpr uint64_t kMaxLagUs = 250'000;

struct Arrival {
  uint64_t wallUs;
  bool close;
  pc::PcKey key;
  bool down;
};

Clock::time_point started;
double originUs = 0;  // the wall time of machine time 0, at the present speed
double speed = 1;
uint64_t machineUs = 0;
uint64_t lastStampUs = 0;
bool held = false;
uint64_t heldWallUs = 0;
bool closeQueued = false;
std::deque<Arrival> arrivals;
KeyWatcher keyWatcher;
CloseWatcher closeWatcher;
// A replay: its input, in machine time, and the next one to take.
std::vector<ReplayInput> replay;
size_t replayNext = 0;
bool replaying = false;
std::function<void()> takeover;
bool replayDown[pc::kKeyCount];

void Take(const ReplayInput& r) {
  machineUs = std::max(machineUs, r.timeUs);
  if (r.close) CloseNow();
  replayDown[pc::KeyIndex(r.key)] = r.down;
  if (keyWatcher) keyWatcher(machineUs, r.key, r.down);
  pc::KeyArrived(r.key, r.down);
}

// The recording has run out: the player's keys count from now on, and the keys it still holds go up
// as if the player let them go now (taken, like the player's, where machine time next moves; never,
// when the program has ended at the recording's last line).
void TakeOver() {
  replaying = false;
  arrivals.erase(std::remove_if(arrivals.begin(), arrivals.end(), [](const Arrival& a) { return !a.close; }),
                 arrivals.end());
  for (int i = 0; i < pc::kKeyCount; i++)
    if (replayDown[i])
      arrivals.push_back(
          {WallUs(), false, static_cast<pc::PcKey>((i & 0xFF) | (i & 0x100 ? pc::kExtended : 0)), false});
  if (takeover) takeover();
}

// Replayed input due by machine time limitUs whose wall time has come.
bool TakeReplay(uint64_t limitUs) {
  bool took = false;
  const uint64_t now = WallUs();
  while (replaying && replayNext < replay.size() && replay[replayNext].timeUs <= limitUs &&
         WallFor(replay[replayNext].timeUs) <= now) {
    Take(replay[replayNext++]);
    took = true;
    if (replayNext == replay.size()) TakeOver();
  }
  return took;
}

// The machine time the wall clock stands for at wallUs (while held: the moment it was held).
double MachineForWall(uint64_t wallUs) {
  if (held) wallUs = std::min(wallUs, heldWallUs);
  return std::max(0.0, (static_cast<double>(wallUs) - originUs) * speed);
}

uint64_t Stamp(uint64_t wallUs, const Stretch& s) {
  const uint64_t ms = static_cast<uint64_t>(std::ceil(MachineForWall(wallUs) / 1000));
  // After the stretch's start: an event at the very time a wait began would belong before it.
  const uint64_t lo = std::max(s.fromUs / 1000 * 1000 + 1000, lastStampUs);
  uint64_t t = std::max(ms * 1000, lo);
  if (s.toUs != pc::kNever) t = std::min(t, std::max(s.toUs, lo));
  lastStampUs = t;
  return t;
}

}  // namespace

void StartClock() {
  started = Clock::now();
  originUs = 0;
  speed = 1;
  machineUs = lastStampUs = 0;
  held = closeQueued = false;
  arrivals.clear();
}

uint64_t WallUs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count());
}

uint64_t WallEpochUs() {
  static_assert(std::is_same_v<Clock, std::chrono::steady_clock>);
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(started.time_since_epoch()).count());
}

uint64_t MachineUs() { return machineUs; }

uint64_t WallFor(uint64_t timeUs) {
  if (timeUs == pc::kNever) return pc::kNever;
  if (held) return pc::kNever;
  return static_cast<uint64_t>(std::max(0.0, originUs + static_cast<double>(timeUs) / speed));
}

void SetSpeed(double newSpeed) {
  // The machine time the wall clock stands for now stays where it is.
  const double now = static_cast<double>(WallUs());
  const double at = MachineForWall(WallUs());
  speed = newSpeed;
  originUs = now - at / speed;
}

double Speed() { return speed; }

void HoldClock() {
  if (held) return;
  held = true;
  heldWallUs = WallUs();
}

void ResumeClock() {
  if (!held) return;
  held = false;
  originUs += static_cast<double>(WallUs() - heldWallUs);
}

void QueueKey(pc::PcKey key, bool down) { arrivals.push_back({WallUs(), false, key, down}); }

void QueueClose() {
  if (closeQueued) return;
  closeQueued = true;
  arrivals.push_back({WallUs(), true, 0, false});
}

bool CloseQueued() { return closeQueued; }

bool TakeInput(const Stretch& stretch) {
  if (replaying) {
    // The player's keys do not reach the machine during a replay; a close still ends it.
    const bool closing =
        std::any_of(arrivals.begin(), arrivals.end(), [](const Arrival& a) { return a.close; });
    arrivals.clear();
    if (closing) CloseNow();
    return TakeReplay(stretch.toUs);
  }
  const uint64_t now = WallUs();
  bool took = false;
  while (!arrivals.empty() && arrivals.front().wallUs <= now) {
    const Arrival a = arrivals.front();
    arrivals.pop_front();
    machineUs = std::max(machineUs, Stamp(a.wallUs, stretch));
    took = true;
    if (a.close) CloseNow();
    if (keyWatcher) keyWatcher(machineUs, a.key, a.down);
    pc::KeyArrived(a.key, a.down);
  }
  return took;
}

void CloseNow() {
  if (closeWatcher) closeWatcher(machineUs);
  throw pc::ProgramExit{255};
}

uint64_t PresentStamp(const Stretch& stretch) { return Stamp(WallUs(), stretch); }

void AdvanceMachine(uint64_t timeUs) { machineUs = std::max(machineUs, timeUs); }

void CatchUp() {
  if (held) return;
  const double behind = MachineForWall(WallUs()) - static_cast<double>(machineUs);
  if (behind > static_cast<double>(kMaxLagUs)) originUs += behind / speed;
}

void StartReplay(std::vector<ReplayInput> inputs, std::function<void()> onTakeover) {
  replay = std::move(inputs);
  replayNext = 0;
  replaying = true;
  std::fill(std::begin(replayDown), std::end(replayDown), false);
  takeover = std::move(onTakeover);
  if (replay.empty()) TakeOver();
}

uint64_t NextReplayUs() { return replaying ? replay[replayNext].timeUs : pc::kNever; }

void TakeReplayDue() {
  if (replaying) TakeReplay(machineUs);
}

void WatchInput(KeyWatcher onKey, CloseWatcher onClose) {
  keyWatcher = std::move(onKey);
  closeWatcher = std::move(onClose);
}

}  // namespace sdlhost
