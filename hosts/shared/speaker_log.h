// The speaker log's line, written alike by korvo-headless (--speaker) and the window (its test log), so
// the two logs of one session compare as text.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// "MS.USEC on DIVISOR" while the speaker sounds, "MS.USEC off" when it falls silent; with its line end.
inline std::string SpeakerLogLine(uint64_t timeUs, uint16_t divisor) {
  char time[32];
  std::snprintf(time, sizeof time, "%llu.%03llu ", static_cast<unsigned long long>(timeUs / 1000),
                static_cast<unsigned long long>(timeUs % 1000));
  return time + (divisor ? "on " + std::to_string(divisor) + "\n" : std::string("off\n"));
}
