// What the machine asks of the host it runs on. Exactly one host is linked into each program.
#pragma once
#include <cstdint>

// Machine time in microseconds since the program started; never goes back.
uint64_t HostNowUs();
// Takes input that has arrived into the machine and shows changed output; never waits.
void HostPump();
// Returns when machine time reaches deadlineUs, taking input and showing output meanwhile.
void HostSleepUntil(uint64_t deadlineUs);
// The program has nothing to do until a key arrives (or deadlineUs, a typematic repeat, passes).
// May return early; the caller looks again.
void HostAwaitInput(uint64_t deadlineUs);
// The program looked for a key and there was none (KeyAvailable gave false).
void HostKeyMissing();
// The speaker changed at machine time timeUs: sounding at pc::kTimerHz / divisor Hz, or silent (0).
void HostSpeakerChanged(uint64_t timeUs, uint16_t divisor);
// A run-time message written through DOS, for the host's error stream.
void HostErrorText(const char* text);
