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
  // Events not yet delivered, by time and then in the order added: a million go in and out in
  // O(n log n), however they overlap.
  std::map<std::pair<uint64_t, uint64_t>, Event> events;
  uint64_t added = 0;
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
  while (!state.events.empty() && state.events.begin()->first.first <= timeUs) {
    auto node = state.events.extract(state.events.begin());
    // Once the script is over a key still held stops repeating, so it cannot keep the run going:
    // the program takes what is in the buffer, then finds no key and the run stops.
    if (state.events.empty() && state.stopOnMissingKey) pc::StopTypematic();
    Deliver(node.mapped());
  }
  state.nowUs = std::max(state.nowUs, timeUs);
}

}  // namespace

void Start(uint32_t startHundredths) {
  state = State{};
  pc::ResetMachine(startHundredths);
}

void Schedule(Event event) {
  const uint64_t timeUs = event.timeUs;
  state.events.emplace(std::make_pair(timeUs, state.added++), std::move(event));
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
  if (state.events.empty()) throw headless::Stop{state.nowUs, "waiting for a key"};
  headless::AdvanceTo(std::min(deadlineUs, state.events.begin()->first.first));
}

// A program that looks for a key after the script is over would only ever find none.
void HostKeyMissing() {
  if (state.stopOnMissingKey && state.events.empty()) throw headless::Stop{state.nowUs, "waiting for a key"};
}

void HostSpeakerChanged(uint64_t timeUs, uint16_t divisor) { state.speaker.push_back({timeUs, divisor}); }

void HostErrorText(const char* text) {
  state.errors += text;
  if (state.echoErrors) std::fputs(text, stderr);
}
