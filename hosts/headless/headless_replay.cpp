// Scripts and recordings on the headless host.
#include "hosts/headless/headless_replay.h"

#include "platform/host.h"
#include "platform/machine_state.h"
#include "shell/program.h"

namespace headless {

void ScheduleScript(const std::vector<ScriptLine>& lines,
                    const std::function<void(const std::string&)>& shot) {
  for (const ScriptLine& line : lines) {
    const uint64_t us = line.timeMs * 1000;
    switch (line.kind) {
      case ScriptLine::kPress:
        Press(line.timeMs, line.keys, line.holdMs);
        break;
      case ScriptLine::kDown:
        Schedule({us, EventKind::KeyDown, line.keys, {}});
        break;
      case ScriptLine::kUp:
        Schedule({us, EventKind::KeyUp, line.keys, {}});
        break;
      case ScriptLine::kShot:
        if (shot) CallAt(line.timeMs, [file = line.file, shot] { shot(file); });
        break;
      case ScriptLine::kEnd:
        EndAt(line.timeMs);
        break;
      case ScriptLine::kClose:
        CallAt(line.timeMs, [] {
          pc::AbandonOpenFiles();
          throw pc::ProgramExit{255};
        });
        break;
      case ScriptLine::kExit:
        // The session ended at T; a run that goes on past it stops there.
        Schedule({us + 1, EventKind::End, {}, {}});
        break;
      case ScriptLine::kFile:  // given when the program asks (ReplayCheck)
        break;
    }
  }
}

void StopOnDivergence(ReplayCheck& check) {
  check.onDiverge = [](const std::string& why) {
    throw Stop{HostNowUs(), "the replay left its recording: " + why};
  };
}

RunEnd RunRecording(const Recording& recording, ReplayCheck& check) {
  Start(recording.startHundredths);
  StopOnMissingKey(true);
  StopOnDivergence(check);
  pc::SetFileHost(&check);
  WatchClock([&check](uint64_t nowUs) { check.Observe(nowUs); });
  ScheduleScript(recording.lines, nullptr);
  const Outcome outcome = Run([] { RunProgram(); });
  RunEnd end{outcome.exitCode, outcome.stopped, outcome.stop.reason, HostNowUs()};
  // What the program left half done is dropped; nothing of it is on the disk.
  pc::AbandonOpenFiles();
  pc::SetFileHost(nullptr);
  WatchClock(nullptr);
  return end;
}

}  // namespace headless
