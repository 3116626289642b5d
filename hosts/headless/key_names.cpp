// Script names of the keys of a 104-key US keyboard (and the 102-key board's extra key), by their set-1
// make codes; E0-prefixed keys carry pc::kExtended. Every key the window can deliver has one.
#include "hosts/headless/key_names.h"

namespace headless {
namespace {

using pc::kExtended;

// Translates between key names and key codes in both directions from one table, searched from the
// top. KeysNamed tries its two chords before the table, KeyName looks up a single code, and
// AllKeyNames hands out the table itself. The first match wins, so names and codes must each stay
// unique for the two directions to agree. Keys that share a make code differ by kExtended: 0x1C is
// enter, and with kExtended it is kpenter.
const std::vector<KeyNameEntry> kKeys = {
    {"esc", 0x01},
    {"1", 0x02},
    {"2", 0x03},
    {"3", 0x04},
    {"4", 0x05},
    {"5", 0x06},
    {"6", 0x07},
    {"7", 0x08},
    {"8", 0x09},
    {"9", 0x0A},
    {"0", 0x0B},
    {"minus", 0x0C},
    {"equals", 0x0D},
    {"backspace", 0x0E},
    {"tab", 0x0F},
    {"q", 0x10},
    {"w", 0x11},
    {"e", 0x12},
    {"r", 0x13},
    {"t", 0x14},
    {"y", 0x15},
    {"u", 0x16},
    {"i", 0x17},
    {"o", 0x18},
    {"p", 0x19},
    {"lbracket", 0x1A},
    {"rbracket", 0x1B},
    {"enter", 0x1C},
    {"lctrl", 0x1D},
    {"a", 0x1E},
    {"s", 0x1F},
    {"d", 0x20},
    {"f", 0x21},
    {"g", 0x22},
    {"h", 0x23},
    {"j", 0x24},
    {"k", 0x25},
    {"l", 0x26},
    {"semicolon", 0x27},
    {"apostrophe", 0x28},
    {"grave", 0x29},
    {"lshift", 0x2A},
    {"backslash", 0x2B},
    {"z", 0x2C},
    {"x", 0x2D},
    {"c", 0x2E},
    {"v", 0x2F},
    {"b", 0x30},
    {"n", 0x31},
    {"m", 0x32},
    {"comma", 0x33},
    {"period", 0x34},
    {"slash", 0x35},
    {"rshift", 0x36},
    {"kp*", 0x37},
    {"lalt", 0x38},
    {"space", 0x39},
    {"capslock", 0x3A},
    {"f1", 0x3B},
    {"f2", 0x3C},
    {"f3", 0x3D},
    {"f4", 0x3E},
    {"f5", 0x3F},
    {"f6", 0x40},
    {"f7", 0x41},
    {"f8", 0x42},
    {"f9", 0x43},
    {"f10", 0x44},
    {"numlock", 0x45},
    {"scrolllock", 0x46},
    {"kp7", 0x47},
    {"kp8", 0x48},
    {"kp9", 0x49},
    {"kp-", 0x4A},
    {"kp4", 0x4B},
    {"kp5", 0x4C},
    {"kp6", 0x4D},
    {"kp+", 0x4E},
    {"kp1", 0x4F},
    {"kp2", 0x50},
    {"kp3", 0x51},
    {"kp0", 0x52},
    {"kp.", 0x53},
    {"sysrq", 0x54},
    {"extra", 0x56},
    {"f11", 0x57},
    {"f12", 0x58},
    {"kpenter", kExtended | 0x1C},
    {"rctrl", kExtended | 0x1D},
    {"kp/", kExtended | 0x35},
    {"printscreen", kExtended | 0x37},
    {"ralt", kExtended | 0x38},
    {"pause", kExtended | 0x45},
    {"break", kExtended | 0x46},
    {"home", kExtended | 0x47},
    {"up", kExtended | 0x48},
    {"pageup", kExtended | 0x49},
    {"left", kExtended | 0x4B},
    {"right", kExtended | 0x4D},
    {"endkey", kExtended | 0x4F},
    {"down", kExtended | 0x50},
    {"pagedown", kExtended | 0x51},
    {"insert", kExtended | 0x52},
    {"delete", kExtended | 0x53},
    {"lwin", kExtended | 0x5B},
    {"rwin", kExtended | 0x5C},
    {"menu", kExtended | 0x5D},
};

}  // namespace

// Names match exactly, case included: "enter" gives one key, "Enter" gives none.
std::vector<pc::PcKey> KeysNamed(const std::string& name) {
  // Chords, as a script writer thinks of them.
  if (name == "ctrl-break") return {pc::key::kLeftCtrl, pc::key::kBreak};
  // The order matters: the headless host presses keys in order and releases them in reverse, so
  // Ctrl is down before C and comes up after it.
  if (name == "ctrl-c") return {pc::key::kLeftCtrl, pc::key::kC};
  for (const KeyNameEntry& k : kKeys)
    if (name == k.name) return {k.key};
  return {};
}

// Takes the code with its kExtended flag: 0x48 is kp8, and kExtended | 0x48 is up. Chords have no
// name here, since they are more than one code.
std::string KeyName(pc::PcKey key) {
  for (const KeyNameEntry& k : kKeys)
    if (key == k.key) return k.name;
  return {};
}

// Returns a reference to the table, not a copy. The table is built during static initialisation,
// so another file's static initialiser must not rely on it.
const std::vector<KeyNameEntry>& AllKeyNames() { return kKeys; }

}  // namespace headless
