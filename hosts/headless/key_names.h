// The names of the PC's keys in scripts and recordings: one word per physical key (set-1 make code),
// and a few chords, from the one table of keys. docs/RECORDINGS.md lists them.
#pragma once
#include <string>
#include <vector>

#include "platform/machine_state.h"

namespace headless {

// The keys a name stands for (one key, or a chord such as ctrl-c: Ctrl, then C); empty when unknown.
std::vector<pc::PcKey> KeysNamed(const std::string& name);
// The one word for a single key; empty for a code no keyboard sends.
std::string KeyName(pc::PcKey key);

struct KeyNameEntry {
  const char* name;
  pc::PcKey key;
};
// Every single key with its name, in the order of their make codes.
const std::vector<KeyNameEntry>& AllKeyNames();

}  // namespace headless
