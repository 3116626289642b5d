// The one table of the keys: each row is one key, with its place (USB HID usage, KeyboardEvent.code),
// its name in scripts and recordings, and its set-1 code. USB HID usages and KeyboardEvent.code names
// both follow the USB keyboard page, so a row is the same key on every host.
#include "hosts/shared/key_table.h"

#include <array>

namespace hostkeys {
namespace {

using pc::kExtended;

constexpr PhysicalKey kKeys[] = {
    {0x29, "Escape", "esc", 0x01},
    {0x1E, "Digit1", "1", 0x02},
    {0x1F, "Digit2", "2", 0x03},
    {0x20, "Digit3", "3", 0x04},
    {0x21, "Digit4", "4", 0x05},
    {0x22, "Digit5", "5", 0x06},
    {0x23, "Digit6", "6", 0x07},
    {0x24, "Digit7", "7", 0x08},
    {0x25, "Digit8", "8", 0x09},
    {0x26, "Digit9", "9", 0x0A},
    {0x27, "Digit0", "0", 0x0B},
    {0x2D, "Minus", "minus", 0x0C},
    {0x2E, "Equal", "equals", 0x0D},
    {0x2A, "Backspace", "backspace", 0x0E},
    {0x2B, "Tab", "tab", 0x0F},
    {0x14, "KeyQ", "q", 0x10},
    {0x1A, "KeyW", "w", 0x11},
    {0x08, "KeyE", "e", 0x12},
    {0x15, "KeyR", "r", 0x13},
    {0x17, "KeyT", "t", 0x14},
    {0x1C, "KeyY", "y", 0x15},
    {0x18, "KeyU", "u", 0x16},
    {0x0C, "KeyI", "i", 0x17},
    {0x12, "KeyO", "o", 0x18},
    {0x13, "KeyP", "p", 0x19},
    {0x2F, "BracketLeft", "lbracket", 0x1A},
    {0x30, "BracketRight", "rbracket", 0x1B},
    {0x28, "Enter", "enter", 0x1C},
    {0xE0, "ControlLeft", "lctrl", 0x1D},
    {0x04, "KeyA", "a", 0x1E},
    {0x16, "KeyS", "s", 0x1F},
    {0x07, "KeyD", "d", 0x20},
    {0x09, "KeyF", "f", 0x21},
    {0x0A, "KeyG", "g", 0x22},
    {0x0B, "KeyH", "h", 0x23},
    {0x0D, "KeyJ", "j", 0x24},
    {0x0E, "KeyK", "k", 0x25},
    {0x0F, "KeyL", "l", 0x26},
    {0x33, "Semicolon", "semicolon", 0x27},
    {0x34, "Quote", "apostrophe", 0x28},
    {0x35, "Backquote", "grave", 0x29},
    {0xE1, "ShiftLeft", "lshift", 0x2A},
    {0x31, "Backslash", "backslash", 0x2B},
    // The key left of Enter on ISO boards, "non-US #", sits where 2Bh does; browsers call it Backslash.
    {0x32, nullptr, nullptr, 0x2B},
    {0x1D, "KeyZ", "z", 0x2C},
    {0x1B, "KeyX", "x", 0x2D},
    {0x06, "KeyC", "c", 0x2E},
    {0x19, "KeyV", "v", 0x2F},
    {0x05, "KeyB", "b", 0x30},
    {0x11, "KeyN", "n", 0x31},
    {0x10, "KeyM", "m", 0x32},
    {0x36, "Comma", "comma", 0x33},
    {0x37, "Period", "period", 0x34},
    {0x38, "Slash", "slash", 0x35},
    {0xE5, "ShiftRight", "rshift", 0x36},
    {0x55, "NumpadMultiply", "kp*", 0x37},
    {0xE2, "AltLeft", "lalt", 0x38},
    {0x2C, "Space", "space", 0x39},
    {0x39, "CapsLock", "capslock", 0x3A},
    {0x3A, "F1", "f1", 0x3B},
    {0x3B, "F2", "f2", 0x3C},
    {0x3C, "F3", "f3", 0x3D},
    {0x3D, "F4", "f4", 0x3E},
    {0x3E, "F5", "f5", 0x3F},
    {0x3F, "F6", "f6", 0x40},
    {0x40, "F7", "f7", 0x41},
    {0x41, "F8", "f8", 0x42},
    {0x42, "F9", "f9", 0x43},
    {0x43, "F10", "f10", 0x44},
    {0x53, "NumLock", "numlock", 0x45},
    {0x47, "ScrollLock", "scrolllock", 0x46},
    {0x5F, "Numpad7", "kp7", 0x47},
    {0x60, "Numpad8", "kp8", 0x48},
    {0x61, "Numpad9", "kp9", 0x49},
    {0x56, "NumpadSubtract", "kp-", 0x4A},
    {0x5C, "Numpad4", "kp4", 0x4B},
    {0x5D, "Numpad5", "kp5", 0x4C},
    {0x5E, "Numpad6", "kp6", 0x4D},
    {0x57, "NumpadAdd", "kp+", 0x4E},
    {0x59, "Numpad1", "kp1", 0x4F},
    {0x5A, "Numpad2", "kp2", 0x50},
    {0x5B, "Numpad3", "kp3", 0x51},
    {0x62, "Numpad0", "kp0", 0x52},
    {0x63, "NumpadDecimal", "kp.", 0x53},
    {0x9A, nullptr, "sysrq", 0x54},  // SysRq
    {0x64, "IntlBackslash", "extra", 0x56},
    {0x44, "F11", "f11", 0x57},
    {0x45, "F12", "f12", 0x58},
    // The grey keys, sent behind an E0h prefix.
    {0x58, "NumpadEnter", "kpenter", kExtended | 0x1C},
    {0xE4, "ControlRight", "rctrl", kExtended | 0x1D},
    {0x54, "NumpadDivide", "kp/", kExtended | 0x35},
    {0x46, "PrintScreen", "printscreen", kExtended | 0x37},
    {0xE6, "AltRight", "ralt", kExtended | 0x38},
    // Pause, and Break: the same key with Ctrl down (PcKeyForUsage, PcKeyForCode), no place of its own.
    {kPauseUsage, "Pause", "pause", kExtended | 0x45},
    {kNoUsage, nullptr, "break", kExtended | 0x46},
    {0x4A, "Home", "home", kExtended | 0x47},
    {0x52, "ArrowUp", "up", kExtended | 0x48},
    {0x4B, "PageUp", "pageup", kExtended | 0x49},
    {0x50, "ArrowLeft", "left", kExtended | 0x4B},
    {0x4F, "ArrowRight", "right", kExtended | 0x4D},
    {0x4D, "End", "endkey", kExtended | 0x4F},
    {0x51, "ArrowDown", "down", kExtended | 0x50},
    {0x4E, "PageDown", "pagedown", kExtended | 0x51},
    {0x49, "Insert", "insert", kExtended | 0x52},
    {0x4C, "Delete", "delete", kExtended | 0x53},
    {0xE3, "MetaLeft", "lwin", kExtended | 0x5B},
    {0xE7, "MetaRight", "rwin", kExtended | 0x5C},
    {0x65, "ContextMenu", "menu", kExtended | 0x5D},
};

constexpr int kUsageCount = 256;

constexpr std::array<pc::PcKey, kUsageCount> BuildTable() {
  std::array<pc::PcKey, kUsageCount> table{};
  for (const PhysicalKey& k : kKeys)
    if (k.usage != kNoUsage) table[k.usage] = k.key;
  return table;
}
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
