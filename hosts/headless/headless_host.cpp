// The headless host: virtual time, scripted keys, recorded speaker changes and error text.
#include "hosts/headless/headless_host.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/host.h"

namespace headless {
namespace {

struct State {
  uint64_t nowUs = 0;
  std::vector<Event> events;  // sorted by time, stable
  size_t next = 0;            // first event not yet delivered
  std::vector<SpeakerChange> speaker;
  std::string errors;
  bool echoErrors = false;
  bool stopOnMissingKey = false;
};
State state;

// Calls given to CallAt that have not run, by a number of their own: kept apart from the state, which
// Start resets.
std::map<uint64_t, uint64_t> callsNotRun;  // number -> time in ms
uint64_t callsMade = 0;

void Deliver(const Event& event) {
  state.nowUs = std::max(state.nowUs, event.timeUs);
  switch (event.kind) {
    case EventKind::KeyDown:
      for (pc::PcKey k : event.keys) pc::KeyArrived(k, true);
      break;
    case EventKind::KeyUp:
      for (auto k = event.keys.rbegin(); k != event.keys.rend(); ++k) pc::KeyArrived(*k, false);
      break;
    case EventKind::Call:
      event.call();
      break;
    case EventKind::End:
      throw Stop{event.timeUs, "end"};
  }
}

// Delivers every event due by the given time; the clock ends there.
void AdvanceTo(uint64_t timeUs) {
  while (state.next < state.events.size() && state.events[state.next].timeUs <= timeUs) {
    const Event& event = state.events[state.next++];
    Deliver(event);
  }
  state.nowUs = std::max(state.nowUs, timeUs);
}

}  // namespace

void Start(uint32_t startHundredths) {
  state = State{};
  pc::ResetMachine(startHundredths);
}

void Schedule(Event event) {
  auto at = std::upper_bound(state.events.begin() + static_cast<long>(state.next), state.events.end(),
                             event.timeUs, [](uint64_t t, const Event& e) { return t < e.timeUs; });
  state.events.insert(at, std::move(event));
}

void Press(uint64_t atMs, std::vector<pc::PcKey> keys, uint64_t holdMs) {
  Schedule({atMs * 1000, EventKind::KeyDown, keys, {}});
  Schedule({(atMs + holdMs) * 1000, EventKind::KeyUp, std::move(keys), {}});
}

void EndAt(uint64_t atMs) { Schedule({atMs * 1000, EventKind::End, {}, {}}); }

void CallAt(uint64_t atMs, std::function<void()> call) {
  const uint64_t number = callsMade++;
  callsNotRun[number] = atMs;
  Schedule({atMs * 1000, EventKind::Call, {}, [number, call = std::move(call)] {
              callsNotRun.erase(number);
              call();
            }});
}

std::vector<uint64_t> TakeCallsNotRun() {
  std::vector<uint64_t> times;
  for (const auto& [number, atMs] : callsNotRun) times.push_back(atMs);
  callsNotRun.clear();
  std::sort(times.begin(), times.end());
  return times;
}

const std::vector<SpeakerChange>& SpeakerLog() { return state.speaker; }
const std::string& ErrorText() { return state.errors; }
void EchoErrors(bool echo) { state.echoErrors = echo; }
void StopOnMissingKey(bool stop) { state.stopOnMissingKey = stop; }

Outcome Run(const std::function<void()>& entry) {
  try {
    entry();
  } catch (const pc::ProgramExit& exit) {
    return {exit.code, false, {}};
  } catch (const Stop& stop) {
    return {124, true, stop};
  }
  return {0, false, {}};
}

}  // namespace headless

using headless::state;

uint64_t HostNowUs() { return state.nowUs; }

void HostPump() { headless::AdvanceTo(state.nowUs); }

void HostSleepUntil(uint64_t deadlineUs) { headless::AdvanceTo(deadlineUs); }

void HostAwaitInput(uint64_t deadlineUs) {
  // Nothing can change until the next scripted event; without one the program would wait forever.
  // A held key's typematic repeats do not keep the run going once the script is over.
  if (state.next == state.events.size()) throw headless::Stop{state.nowUs, "waiting for a key"};
  headless::AdvanceTo(std::min(deadlineUs, state.events[state.next].timeUs));
}

// A program that looks for a key after the script is over would only ever find none.
void HostKeyMissing() {
  if (state.stopOnMissingKey && state.next == state.events.size())
    throw headless::Stop{state.nowUs, "waiting for a key"};
}

void HostSpeakerChanged(uint64_t timeUs, uint16_t divisor) { state.speaker.push_back({timeUs, divisor}); }

void HostErrorText(const char* text) {
  state.errors += text;
  if (state.echoErrors) std::fputs(text, stderr);
}
