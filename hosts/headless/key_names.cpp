// Script names of the keys, from the one table of keys (hosts/shared/key_table.cpp), and a few chords.
#include "hosts/headless/key_names.h"

#include "hosts/shared/key_table.h"

namespace headless {
namespace {

std::vector<KeyNameEntry> NamedKeys() {
  std::vector<KeyNameEntry> keys;
  for (const hostkeys::PhysicalKey& k : hostkeys::AllKeys())
    if (k.name != nullptr) keys.push_back({k.name, k.key});
  return keys;
}
const std::vector<KeyNameEntry> kKeys = NamedKeys();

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
