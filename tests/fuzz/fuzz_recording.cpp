// libFuzzer target for --verify's reading of a recording: the header, the script lines, the file
// results, and the replay's file layer fed with them.
//
// The input is taken whole as a recording (ReadRecording). The sanitizers catch memory and undefined
// behaviour; on top of that, or the process aborts:
//   - a recording refused names a line that exists ("line N: ") or its header ("in the header: ");
//   - one read has file results in time order, each of which reads back the same from the line that
//     FileLineText writes for it;
//   - the replay's file layer, asked for exactly the recorded operations at their times, answers each
//     with its recorded result and never diverges; one more operation diverges, once, and is still
//     answered, from the folder in memory;
//   - the report of the input, whatever bytes it holds in its file name and detail, is one line of
//     JSON with no control byte and only UTF-8, and the text report ends its lines.
// Stand-ins for the game's state and the machine clock are below: the target links no program.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "hosts/headless/recording.h"
#include "hosts/headless/replay_check.h"
#include "hosts/headless/verify.h"
#include "shell/settings.h"

ShortString SnakeState;
int16_t Score, SnakeLength, Level;
namespace {
uint64_t clockUs = 0;
}
uint64_t HostNowUs() { return clockUs; }

namespace {

void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

bool Same(const pc::FileEvent& a, const pc::FileEvent& b) {
  return a.op == b.op && a.name == b.name && a.count == b.count && a.bytes == b.bytes && a.error == b.error;
}

bool ValidUtf8WithoutControls(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<uint8_t>(s[i]);
    if (c < 0x20 && c != '\n') return false;
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size() || (n == 2 && c < 0xC2) || (n == 4 && c > 0xF4)) return false;
    for (size_t k = 1; k < n; k++)
      if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

void CheckRead(const std::string& text) {
  headless::Recording recording;
  std::string error;
  if (!headless::ReadRecording(text, &recording, &error)) {
    if (error.compare(0, 15, "in the header: ") == 0) return;
    Require(error.compare(0, 5, "line ") == 0, "a refusal names its line or the header");
    const long number = std::strtol(error.c_str() + 5, nullptr, 10);
    long count = 1;
    for (char c : text) count += c == '\n';
    Require(number >= 1 && number <= count, "the line named is in the recording");
    return;
  }
  uint64_t previous = 0;
  for (const headless::TimedFileEvent& f : recording.files) {
    Require(f.timeMs >= previous, "file results in time order");
    previous = f.timeMs;
    std::vector<headless::ScriptLine> back;
    Require(headless::ParseScript(headless::FileLineText(f.timeMs, f.event), &back, &error),
            "a file line reads back");
    Require(back.size() == 1 && back[0].timeMs == f.timeMs && Same(back[0].operation, f.event),
            "a file line reads back the same");
  }

  headless::ReplayCheck check(recording.files, true);
  int divergences = 0;
  check.onDiverge = [&](const std::string& why) {
    Require(!why.empty(), "a divergence says where");
    divergences++;
  };
  for (const headless::TimedFileEvent& f : recording.files) {
    clockUs = f.timeMs * 1000;
    pc::FileEvent asked = f.event;
    asked.error = 0;
    if (asked.op == pc::FileOp::kRead) asked.bytes.clear();
    Require(check.Answer(asked), "a recorded operation is answered");
    Require(Same(asked, f.event), "with its recorded result");
    check.Took(asked);
  }
  Require(divergences == 0 && check.unused() == 0, "the recorded operations replay without divergence");
  pc::FileEvent extra;
  extra.op = pc::FileOp::kRead;
  extra.count = 4;
  Require(check.Answer(extra), "an operation past the recording is still answered");
  Require(divergences == 1 && check.diverged(), "and diverges once");

  headless::VerifyReport report;
  report.file = text;
  report.detail = text;
  report.recordedBy = recording.header.version;
  report.ran = true;
  const std::string json = headless::ReportJson(report);
  Require(json.size() >= 2 && json.front() == '{' && json.back() == '\n', "one JSON object a line");
  Require(json.find('\n') == json.size() - 1, "on one line");
  Require(ValidUtf8WithoutControls(json), "JSON without control bytes, in UTF-8");
  const std::string lines = headless::ReportText(report);
  Require(!lines.empty() && lines.back() == '\n', "the text report ends its lines");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckRead(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
