// A script's lines on the headless host, and a recording replayed there for its check.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "hosts/headless/script.h"
#include "hosts/headless/verify.h"

namespace headless {

// Schedules every line: keys, shots (shot(file) at their time), the end, a window's close, and a
// recorded session's end (the run stops just after it). Call after Start.
void ScheduleScript(const std::vector<ScriptLine>& lines,
                    const std::function<void(const std::string&)>& shot);

// The first divergence from the recording stops the run there, with where and how.
void StopOnDivergence(ReplayCheck& check);

// Runs a recording on the headless host with check as its file layer and its witness, writing
// nothing: the runner --verify hands VerifyRecording.
RunEnd RunRecording(const Recording& recording, ReplayCheck& check);

}  // namespace headless
