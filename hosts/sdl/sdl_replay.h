// A recording (or any korvo-headless script) read for playing in the window.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "hosts/headless/replay_check.h"
#include "hosts/sdl/sdl_clock.h"

namespace sdlhost {

struct Replay {
  std::vector<ReplayInput> inputs;  // in the order the headless host would take them
  uint32_t startHundredths;         // the header's time of day, or the headless default
  // What the program got from its files, given again in place of the player's own; a recording
  // without them plays in an empty folder kept in memory.
  std::vector<headless::TimedFileEvent> files;
  bool holdsFiles = false;
};

// False, with "FILE: line N: what is wrong" (or why it cannot be read) in *error.
bool LoadReplay(const std::string& path, Replay* replay, std::string* error);
// The speed as given to --speed: a number from 0.25 to 16.
bool ParseSpeed(const std::string& text, double* speed);

}  // namespace sdlhost
