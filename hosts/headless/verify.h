// The check of a recording: replayed with the results it holds, does the run end as it says? A plain
// function over the recording's text; the host that runs the program is handed in, so korvo-headless
// and the page give the same verdict from the same code.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hosts/headless/recording.h"
#include "hosts/headless/replay_check.h"
#include "hosts/headless/script.h"

namespace headless {

// A recording read whole: its header, the start time, its lines and its file results.
struct Recording {
  RecordingHeader header;
  uint32_t startHundredths = 0;
  std::vector<ScriptLine> lines;
  std::vector<TimedFileEvent> files;
  bool hasExit = false;  // the "T exit CODE" line: how the session ended
  int exitCode = 0;
  uint64_t exitMs = 0;
};
// False, with "line N: ..." (or "in the header: ...") in *error.
bool ReadRecording(const std::string& text, Recording* recording, std::string* error);
// The file results among a script's lines, in order.
std::vector<TimedFileEvent> FileResultsIn(const std::vector<ScriptLine>& lines);
// Whether a replay takes its file results from the recording (format 2 on, or any script with file
// lines), or the files are those of the place it runs in (a script, a keys-only recording).
bool HoldsFileResults(const RecordingHeader& header, const std::vector<TimedFileEvent>& files);

// How a run of the program ended.
struct RunEnd {
  int exitCode = 0;
  bool stopped = false;  // the script ran out or said "end": exitCode is 124
  std::string stopReason;
  uint64_t endUs = 0;
};
// Runs the recording's lines on a host with check as the file host, calling check.Observe as the
// machine clock moves; the check's onDiverge may throw to end the run.
using RecordingRunner = std::function<RunEnd(const Recording& recording, ReplayCheck& check)>;

struct VerifyReport {
  enum class Outcome { kVerified, kDiffers, kCutShort, kUnreadable, kLimit } outcome = Outcome::kUnreadable;
  std::string detail;  // where and how it differs, what cannot be read, which limit
  std::string file;    // set by whoever read the file
  std::string sha256;
  int format = 0;
  std::string recordedBy, checkedBy;
  bool ran = false;  // the program ran: what follows is known
  std::vector<GameSummary> games;
  bool topScoreKnown = false;
  int32_t topScore = 0;
  RunEnd end;
  bool claimed = false;  // the recording's own ending
  int claimedCode = 0;
  uint64_t claimedMs = 0;
};

// Reads and replays one recording's text. Writes no file: every file result comes from the
// recording or from an empty folder in memory.
VerifyReport VerifyRecording(const std::string& text, const std::string& checkedBy,
                             const RecordingRunner& run);

// The report as lines of text, and as one JSON object on one line; each ends in a newline.
std::string ReportText(const VerifyReport& report);
std::string ReportJson(const VerifyReport& report);
const char* OutcomeName(VerifyReport::Outcome outcome);

}  // namespace headless
