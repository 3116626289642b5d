// The one table of physical keys. USB HID usages and KeyboardEvent.code names both follow the USB
// keyboard page, so each row is one key on every host.
#include "hosts/shared/key_table.h"

#include <array>

namespace hostkeys {
namespace {

using pc::kExtended;

// Turns a physical key, named by its USB usage or its browser code, into the PC key the machine
// takes. The rows below feed both lookups: at compile time they are spread into an array indexed
// by usage, so that lookup is a single read, while the lookup by code walks the rows themselves.
// Pause has no row, because its result depends on Ctrl, so each lookup settles it first. Both give
// 0 when nothing matches.
constexpr PhysicalKey kKeys[] = {
    {0x29, "Escape", 0x01},
    {0x1E, "Digit1", 0x02},
    {0x1F, "Digit2", 0x03},
    {0x20, "Digit3", 0x04},
    {0x21, "Digit4", 0x05},
    {0x22, "Digit5", 0x06},
    {0x23, "Digit6", 0x07},
    {0x24, "Digit7", 0x08},
    {0x25, "Digit8", 0x09},
    {0x26, "Digit9", 0x0A},
    {0x27, "Digit0", 0x0B},
    {0x2D, "Minus", 0x0C},
    {0x2E, "Equal", 0x0D},
    {0x2A, "Backspace", 0x0E},
    {0x2B, "Tab", 0x0F},
    {0x14, "KeyQ", 0x10},
    {0x1A, "KeyW", 0x11},
    {0x08, "KeyE", 0x12},
    {0x15, "KeyR", 0x13},
    {0x17, "KeyT", 0x14},
    {0x1C, "KeyY", 0x15},
    {0x18, "KeyU", 0x16},
    {0x0C, "KeyI", 0x17},
    {0x12, "KeyO", 0x18},
    {0x13, "KeyP", 0x19},
    {0x2F, "BracketLeft", 0x1A},
    {0x30, "BracketRight", 0x1B},
    {0x28, "Enter", 0x1C},
    {0xE0, "ControlLeft", 0x1D},
    {0x04, "KeyA", 0x1E},
    {0x16, "KeyS", 0x1F},
    {0x07, "KeyD", 0x20},
    {0x09, "KeyF", 0x21},
    {0x0A, "KeyG", 0x22},
    {0x0B, "KeyH", 0x23},
    {0x0D, "KeyJ", 0x24},
    {0x0E, "KeyK", 0x25},
    {0x0F, "KeyL", 0x26},
    {0x33, "Semicolon", 0x27},
    {0x34, "Quote", 0x28},
    {0x35, "Backquote", 0x29},
    {0xE1, "ShiftLeft", 0x2A},
    {0x31, "Backslash", 0x2B},
    // The key left of Enter on ISO boards, "non-US #", sits where 2Bh does; browsers call it Backslash.
    {0x32, nullptr, 0x2B},
    {0x1D, "KeyZ", 0x2C},
    {0x1B, "KeyX", 0x2D},
    {0x06, "KeyC", 0x2E},
    {0x19, "KeyV", 0x2F},
    {0x05, "KeyB", 0x30},
    {0x11, "KeyN", 0x31},
    {0x10, "KeyM", 0x32},
    {0x36, "Comma", 0x33},
    {0x37, "Period", 0x34},
    {0x38, "Slash", 0x35},
    {0xE5, "ShiftRight", 0x36},
    {0x55, "NumpadMultiply", 0x37},
    {0xE2, "AltLeft", 0x38},
    {0x2C, "Space", 0x39},
    {0x39, "CapsLock", 0x3A},
    {0x3A, "F1", 0x3B},
    {0x3B, "F2", 0x3C},
    {0x3C, "F3", 0x3D},
    {0x3D, "F4", 0x3E},
    {0x3E, "F5", 0x3F},
    {0x3F, "F6", 0x40},
    {0x40, "F7", 0x41},
    {0x41, "F8", 0x42},
    {0x42, "F9", 0x43},
    {0x43, "F10", 0x44},
    {0x53, "NumLock", 0x45},
    {0x47, "ScrollLock", 0x46},
    {0x5F, "Numpad7", 0x47},
    {0x60, "Numpad8", 0x48},
    {0x61, "Numpad9", 0x49},
    {0x56, "NumpadSubtract", 0x4A},
    {0x5C, "Numpad4", 0x4B},
    {0x5D, "Numpad5", 0x4C},
    {0x5E, "Numpad6", 0x4D},
    {0x57, "NumpadAdd", 0x4E},
    {0x59, "Numpad1", 0x4F},
    {0x5A, "Numpad2", 0x50},
    {0x5B, "Numpad3", 0x51},
    {0x62, "Numpad0", 0x52},
    {0x63, "NumpadDecimal", 0x53},
    {0x9A, nullptr, 0x54},  // SysRq
    {0x64, "IntlBackslash", 0x56},
    {0x44, "F11", 0x57},
    {0x45, "F12", 0x58},
    // The grey keys, sent behind an E0h prefix.
    {0x58, "NumpadEnter", kExtended | 0x1C},
    {0xE4, "ControlRight", kExtended | 0x1D},
    {0x54, "NumpadDivide", kExtended | 0x35},
    {0x46, "PrintScreen", kExtended | 0x37},
    {0xE6, "AltRight", kExtended | 0x38},
    {0x4A, "Home", kExtended | 0x47},
    {0x52, "ArrowUp", kExtended | 0x48},
    {0x4B, "PageUp", kExtended | 0x49},
    {0x50, "ArrowLeft", kExtended | 0x4B},
    {0x4F, "ArrowRight", kExtended | 0x4D},
    {0x4D, "End", kExtended | 0x4F},
    {0x51, "ArrowDown", kExtended | 0x50},
    {0x4E, "PageDown", kExtended | 0x51},
    {0x49, "Insert", kExtended | 0x52},
    {0x4C, "Delete", kExtended | 0x53},
    {0xE3, "MetaLeft", kExtended | 0x5B},
    {0xE7, "MetaRight", kExtended | 0x5C},
    {0x65, "ContextMenu", kExtended | 0x5D},
};

constexpr int kUsageCount = 256;

// Usages without a row keep the 0 that table{} gives them, which the lookup passes on as "no such
// key". If two rows shared a usage, the later one would win here.
constexpr std::array<pc::PcKey, kUsageCount> BuildTable() {
  std::array<pc::PcKey, kUsageCount> table{};
  // This runs in a constant expression, so a row with a usage of 256 or more fails to compile
  // instead of writing past the array.
  for (const PhysicalKey& k : kKeys) table[k.usage] = k.key;
  return table;
}
// For example, entry 0x04 holds 0x1E (KeyA) and entry 0x52 holds kExtended | 0x48 (ArrowUp).
constexpr auto kByUsage = BuildTable();

}  // namespace

// The span views a static array, so it stays valid for the whole run. Some rows have a null code,
// and Pause is not among them.
std::span<const PhysicalKey> AllKeys() { return kKeys; }

pc::PcKey PcKeyForUsage(int usage, bool ctrlDown) {
  if (usage == kPauseUsage) return ctrlDown ? pc::key::kBreak : pc::key::kPause;
  // Must come before the cast below, which would turn -1 into a huge index.
  if (usage < 0 || usage >= kUsageCount) return 0;
  return kByUsage[static_cast<size_t>(usage)];
}

pc::PcKey PcKeyForCode(std::string_view code, bool ctrlDown) {
  if (code == "Pause") return ctrlDown ? pc::key::kBreak : pc::key::kPause;
  // Older browsers named the Windows keys OS rather than Meta.
  if (code == "OSLeft") code = "MetaLeft";
  if (code == "OSRight") code = "MetaRight";
  // The null test has to come first: comparing a string_view with a null pointer is undefined, and
  // two rows have no code. The match is exact, case included.
  for (const PhysicalKey& k : kKeys)
    if (k.code && code == k.code) return k.key;
  return 0;
}

}  // namespace hostkeys
