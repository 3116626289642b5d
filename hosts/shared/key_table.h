// The PC's keys, written once: for each, its set-1 make code, its name in korvo-headless scripts and
// recordings, and its place the two ways hosts meet it: its USB HID usage (keyboard page), which SDL
// scancodes are, and its name as a browser's KeyboardEvent.code gives it. Both name a place on the
// keyboard, not a character, so any layout works: the machine's BIOS then gives the US character of
// the key at that place.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/machine_state.h"

namespace hostkeys {

struct PhysicalKey {
  uint16_t usage;    // USB HID usage on the keyboard page; kNoUsage for Break, which is Ctrl+Pause
  const char* code;  // KeyboardEvent.code, or nullptr for a key browsers do not tell apart
  const char* name;  // in scripts, or nullptr for a second place of a key named on another row
  pc::PcKey key;
};

inline constexpr uint16_t kPauseUsage = 0x48;
inline constexpr uint16_t kNoUsage = 0;

// Every key of a standard 104-key US keyboard, the 102-key board's extra key, SysRq and Break, in
// the order of their make codes (the grey keys last).
std::span<const PhysicalKey> AllKeys();

// The PC key at that place, or 0 for a key that a PC keyboard does not have. Pause is special: with
// Ctrl down it is the Break key (kBreak), otherwise kPause.
pc::PcKey PcKeyForUsage(int usage, bool ctrlDown);
pc::PcKey PcKeyForCode(std::string_view code, bool ctrlDown);

}  // namespace hostkeys
