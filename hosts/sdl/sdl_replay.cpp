// Reads a recording for the window's replay: the same lines korvo-headless reads, as machine-time
// input in the headless host's order (events of one time in the order written; a press's release
// after it; a chord's keys down in order and up in reverse).
#include "hosts/sdl/sdl_replay.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

#include "hosts/headless/headless_host.h"
#include "hosts/headless/script.h"
#include "hosts/headless/verify.h"

namespace sdlhost {

bool LoadReplay(const std::string& path, Replay* replay, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  headless::Recording recording;
  std::string why;
  if (!headless::ReadRecording(text, &recording, &why)) {
    *error = path + ": " + why;
    return false;
  }
  replay->startHundredths = recording.startHundredths;
  replay->holdsFiles = headless::HoldsFileResults(recording.header, recording.files);
  replay->files = std::move(recording.files);
  const std::vector<headless::ScriptLine>& lines = recording.lines;
  std::vector<ReplayInput>& inputs = replay->inputs;
  inputs.clear();
  auto add = [&](uint64_t ms, bool close, pc::PcKey key, bool down) {
    inputs.push_back({ms * 1000, close, key, down});
  };
  auto keys = [&](uint64_t ms, const std::vector<pc::PcKey>& k, bool down) {
    if (down)
      for (pc::PcKey key : k) add(ms, false, key, true);
    else
      for (auto key = k.rbegin(); key != k.rend(); ++key) add(ms, false, *key, false);
  };
  for (const headless::ScriptLine& line : lines) {
    switch (line.kind) {
      case headless::ScriptLine::kPress:
        keys(line.timeMs, line.keys, true);
        keys(line.timeMs + line.holdMs, line.keys, false);
        break;
      case headless::ScriptLine::kDown:
        keys(line.timeMs, line.keys, true);
        break;
      case headless::ScriptLine::kUp:
        keys(line.timeMs, line.keys, false);
        break;
      case headless::ScriptLine::kClose:
        add(line.timeMs, true, 0, false);
        break;
      case headless::ScriptLine::kShot:  // pictures are for korvo-headless
      case headless::ScriptLine::kEnd:   // the recording runs out at its last input either way
      case headless::ScriptLine::kExit:  // the program ends there by itself
      case headless::ScriptLine::kFile:  // given when the program asks
        break;
    }
  }
  // Stable: inputs of one time keep the order they were added in.
  std::stable_sort(inputs.begin(), inputs.end(),
                   [](const ReplayInput& a, const ReplayInput& b) { return a.timeUs < b.timeUs; });
  return true;
}

bool ParseSpeed(const std::string& text, double* speed) {
  if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789.") != std::string::npos)
    return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !(v >= 0.25 && v <= 16)) return false;
  *speed = v;
  return true;
}

}  // namespace sdlhost
