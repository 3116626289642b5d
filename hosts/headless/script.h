// The korvo-headless script: timed key presses, screenshots and the end of a run, one per line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "hosts/headless/key_names.h"
#include "platform/file_host.h"
#include "platform/machine_state.h"

namespace headless {

// No event may lie later than this (ms): times stay far from overflowing the microsecond clock, and a
// run, however long its script, ends.
inline constexpr uint64_t kMaxScriptMs = 24ull * 60 * 60 * 1000;

struct ScriptLine {
  // kClose: the window was closed (or signalled) at T; kExit: the recorded session ended at T with
  // status code, so the run goes on at least until then. kFile: what a file operation gave the
  // program at T, which a replay gives it again instead of the disk.
  enum Kind { kPress, kDown, kUp, kShot, kEnd, kClose, kExit, kFile } kind;
  uint64_t timeMs;
  std::vector<pc::PcKey> keys;  // a named key can be a chord (ctrl-c: Ctrl, then C)
  uint64_t holdMs = kDefaultHoldMs;
  std::string file;
  int code = 0;
  pc::FileEvent operation;  // kFile
};

// Parses a whole script. On a bad line: false, with "line N: what is wrong" in *error.
bool ParseScript(const std::string& text, std::vector<ScriptLine>* lines, std::string* error);

}  // namespace headless
