// The window's recording of a session: a korvo-headless script, written line by line as the machine
// takes its input, so it is whole up to its last line however the program ends.
#pragma once
#include <cstdint>
#include <string>

#include "hosts/headless/replay_check.h"
#include "platform/machine_state.h"

namespace sdlhost {

// Where recordings go by default: $XDG_STATE_HOME/korvo/replays (~/.local/state/korvo/replays).
std::string ReplayDirectory();
// Starts the recording. An empty path means the automatic one: a new file in ReplayDirectory named by
// the local date and time, of which the 50 newest are kept. False, with the reason, when it cannot be
// written.
bool StartRecording(const std::string& path, uint32_t startHundredths, const std::string& version,
                    std::string* error);
void RecordKey(uint64_t timeUs, pc::PcKey key, bool down);
void RecordClose(uint64_t timeUs);
// The window's file layer from now on: every operation's result is recorded; while a replay plays,
// replay answers them (never the player's own files). Null: the files are real.
void WatchFiles(headless::ReplayCheck* replay);
// The session ended at machine time endUs with the given status. An automatic recording of a session
// that set a new top score (Top.dat in the working directory) is also kept as record-SCORE-DATE.replay,
// which nothing removes.
void FinishRecording(uint64_t endUs, int code);

}  // namespace sdlhost
