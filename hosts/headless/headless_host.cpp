// The headless host: virtual time, scripted keys, recorded speaker changes and error text.
#include "hosts/headless/headless_host.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "platform/host.h"

namespace headless {
namespace {

struct State {
  uint64_t nowUs = 0;
  // Events by time, and in the order added within a time; those before next have been delivered.
  std::vector<Event> events;
  size_t next = 0;
  // Events scheduled since, merged in (sorted, O(n log n) for n of them) before the next delivery: a
  // script's events all go in before the run, however much they overlap, without one insertion into
  // the middle of the queue each.
  std::vector<Event> incoming;
  std::vector<SpeakerChange> speaker;
  std::string errors;
  bool echoErrors = false;
  bool stopOnMissingKey = false;
};
State state;
std::function<void(uint64_t)> clockWatcher;  // outlives Start, as korvo-headless sets it once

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

bool Earlier(const Event& a, const Event& b) { return a.timeUs < b.timeUs; }

// Brings the events scheduled since the last delivery into the queue.
void Settle() {
  if (state.incoming.empty()) return;
  if (!std::is_sorted(state.incoming.begin(), state.incoming.end(), Earlier)) {
    // Sorted as (time, place) pairs, then moved once each: an event is large to move around.
    std::vector<std::pair<uint64_t, size_t>> order(state.incoming.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = {state.incoming[i].timeUs, i};
    std::sort(order.begin(), order.end());
    std::vector<Event> sorted;
    sorted.reserve(order.size());
    for (const auto& [timeUs, i] : order) sorted.push_back(std::move(state.incoming[i]));
    state.incoming.swap(sorted);
  }
  std::vector<Event>& events = state.events;
  events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(state.next));
  state.next = 0;
  if (events.empty()) {
    events.swap(state.incoming);
  } else if (!Earlier(state.incoming.front(), events.back())) {
    events.insert(events.end(), std::make_move_iterator(state.incoming.begin()),
                  std::make_move_iterator(state.incoming.end()));
  } else {
    // Of equal times the queued events stay first: they were added earlier.
    std::vector<Event> merged;
    merged.reserve(events.size() + state.incoming.size());
    std::merge(std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()),
               std::make_move_iterator(state.incoming.begin()), std::make_move_iterator(state.incoming.end()),
               std::back_inserter(merged), Earlier);
    events.swap(merged);
  }
  state.incoming.clear();
}

// The next event to deliver, or null when none is left.
const Event* NextEvent() {
  Settle();
  return state.next < state.events.size() ? &state.events[state.next] : nullptr;
}

// Delivers every event due by the given time; the clock ends there.
void AdvanceTo(uint64_t timeUs) {
  for (const Event* due = NextEvent(); due != nullptr && due->timeUs <= timeUs; due = NextEvent()) {
    const Event event = std::move(state.events[state.next++]);  // a call may schedule more
    // Once the script is over a key still held stops repeating, so it cannot keep the run going:
    // the program takes what is in the buffer, then finds no key and the run stops.
    if (state.next == state.events.size() && state.incoming.empty() && state.stopOnMissingKey)
      pc::StopTypematic();
    Deliver(event);
  }
  state.nowUs = std::max(state.nowUs, timeUs);
}

}  // namespace

void Start(uint32_t startHundredths) {
  state = State{};
  pc::ResetMachine(startHundredths);
}

void Schedule(Event event) { state.incoming.push_back(std::move(event)); }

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
void WatchClock(std::function<void(uint64_t nowUs)> watcher) { clockWatcher = std::move(watcher); }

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

void HostSleepUntil(uint64_t deadlineUs) {
  if (headless::clockWatcher) headless::clockWatcher(state.nowUs);
  headless::AdvanceTo(deadlineUs);
}

void HostAwaitInput(uint64_t deadlineUs) {
  if (headless::clockWatcher) headless::clockWatcher(state.nowUs);
  // Nothing can change until the next scripted event; without one the program would wait forever.
  // A held key's typematic repeats do not keep the run going once the script is over.
  const headless::Event* next = headless::NextEvent();
  if (next == nullptr) throw headless::Stop{state.nowUs, "waiting for a key"};
  headless::AdvanceTo(std::min(deadlineUs, next->timeUs));
}

// A program that looks for a key after the script is over would only ever find none.
void HostKeyMissing() {
  if (state.stopOnMissingKey && headless::NextEvent() == nullptr)
    throw headless::Stop{state.nowUs, "waiting for a key"};
}

void HostSpeakerChanged(uint64_t timeUs, uint16_t divisor) { state.speaker.push_back({timeUs, divisor}); }

void HostErrorText(const char* text) {
  state.errors += text;
  if (state.echoErrors) std::fputs(text, stderr);
}
