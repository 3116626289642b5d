// The check of a recording (see verify.h) and its report as text and as JSON.
#include "hosts/headless/verify.h"

#include <cstdio>

#include "hosts/headless/headless_options.h"
#include "hosts/headless/sha256.h"

namespace headless {
namespace {

using Verdict = VerifyReport::Outcome;

std::string Seconds(uint64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu.%03llu s", static_cast<unsigned long long>(ms / 1000),
                static_cast<unsigned long long>(ms % 1000));
  return text;
}

// A JSON string; bytes that are not UTF-8 become U+FFFD, so the output is always valid.
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      i++;
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
      i++;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      i++;
    } else {
      const size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                            : c >= 0xE0 && c <= 0xEF ? 3
                            : c >= 0xF0 && c <= 0xF4 ? 4
                                                     : 0;
      bool valid = length > 0 && i + length <= text.size();
      for (size_t k = 1; valid && k < length; k++) valid = (static_cast<uint8_t>(text[i + k]) & 0xC0) == 0x80;
      if (valid && length == 3) {
        const auto c1 = static_cast<uint8_t>(text[i + 1]);
        valid = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);  // overlong, surrogates
      }
      if (valid && length == 4) {
        const auto c1 = static_cast<uint8_t>(text[i + 1]);
        valid = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
      }
      if (valid) {
        out.append(text, i, length);
        i += length;
      } else {
        out += "\xEF\xBF\xBD";
        i++;
      }
    }
  }
  return out + "\"";
}

std::string Ending(int code, uint64_t ms) {
  return "status " + std::to_string(code) + " at " + std::to_string(ms) + " ms";
}

// "ended with status 0 at 900 ms", or "stopped at 900 ms: waiting for a key".
std::string RunEnding(const RunEnd& end) {
  if (end.stopped) return "stopped at " + std::to_string(end.endUs / 1000) + " ms: " + end.stopReason;
  return "ended with " + Ending(end.exitCode, end.endUs / 1000);
}

}  // namespace

std::vector<TimedFileEvent> FileResultsIn(const std::vector<ScriptLine>& lines) {
  std::vector<TimedFileEvent> files;
  for (const ScriptLine& line : lines)
    if (line.kind == ScriptLine::kFile) files.push_back({line.timeMs, line.operation});
  return files;
}

bool HoldsFileResults(const RecordingHeader& header, const std::vector<TimedFileEvent>& files) {
  return header.format >= kRecordingFormat || !files.empty();
}

bool ReadRecording(const std::string& text, Recording* recording, std::string* error) {
  *recording = Recording{};
  if (!ReadRecordingHeader(text, &recording->header, error) || !ParseScript(text, &recording->lines, error))
    return false;
  recording->startHundredths = kDefaultStartHundredths;
  if (!recording->header.time.empty() &&
      !ParseTimeOfDay(recording->header.time, &recording->startHundredths, error)) {
    *error = "in the header: " + *error;
    return false;
  }
  recording->files = FileResultsIn(recording->lines);
  for (const ScriptLine& line : recording->lines) {
    if (line.kind == ScriptLine::kExit) {
      recording->hasExit = true;
      recording->exitCode = line.code;
      recording->exitMs = line.timeMs;
    }
  }
  return true;
}

VerifyReport VerifyRecording(const std::string& text, const std::string& checkedBy,
                             const RecordingRunner& run) {
  VerifyReport report;
  report.sha256 = Sha256Hex(text);
  report.checkedBy = checkedBy;
  Recording recording;
  std::string error;
  if (!ReadRecording(text, &recording, &error)) {
    report.outcome = Verdict::kUnreadable;
    report.detail = error;
    return report;
  }
  report.format = recording.header.format;
  report.recordedBy = recording.header.version;
  report.claimed = recording.hasExit;
  report.claimedCode = recording.exitCode;
  report.claimedMs = recording.exitMs;

  ReplayCheck check(recording.files, HoldsFileResults(recording.header, recording.files));
  report.end = run(recording, check);
  report.ran = true;
  check.Finish(report.end.endUs);
  report.games = check.games();
  report.topScoreKnown = check.topScoreKnown();
  report.topScore = check.topScore();

  const TimedFileEvent* unused = check.nextUnused();
  if (!recording.hasExit) {
    report.outcome = Verdict::kCutShort;
    report.detail = "no ending line; the replay " + RunEnding(report.end);
  } else if (check.diverged()) {
    report.outcome = Verdict::kDiffers;
    report.detail = check.divergence();
  } else if (report.end.stopped || report.end.exitCode != recording.exitCode ||
             report.end.endUs / 1000 != recording.exitMs) {
    report.outcome = Verdict::kDiffers;
    report.detail = "the recording ends with " + Ending(recording.exitCode, recording.exitMs) +
                    "; the replay " + RunEnding(report.end);
  } else if (unused != nullptr) {
    report.outcome = Verdict::kDiffers;
    report.detail = "the replay ended without the recording's file operation at " +
                    std::to_string(unused->timeMs) + " ms (" + DescribeFileEvent(unused->event) + ")";
  } else {
    report.outcome = Verdict::kVerified;
  }
  return report;
}

const char* OutcomeName(Verdict outcome) {
  switch (outcome) {
    case Verdict::kVerified:
      return "verified";
    case Verdict::kDiffers:
      return "differs";
    case Verdict::kCutShort:
      return "cut short";
    case Verdict::kUnreadable:
      return "cannot be read";
    case Verdict::kLimit:
      return "exceeds a limit";
  }
  return "";
}

std::string ReportText(const VerifyReport& r) {
  std::string out = r.file + ": " + OutcomeName(r.outcome);
  if (!r.detail.empty()) out += ": " + r.detail;
  out += "\n";
  if (r.format > 0)
    out += "  recorded by korvo " + r.recordedBy + " (format " + std::to_string(r.format) + "); checked";
  else if (r.ran)
    out += "  a script without a recording's header; checked";
  else
    out += "  checked";
  out += " by korvo-headless " + r.checkedBy + "\n";
  out += "  sha256 " + r.sha256 + "\n";
  if (!r.ran) return out;
  for (size_t i = 0; i < r.games.size(); i++) {
    const GameSummary& g = r.games[i];
    out += "  game " + std::to_string(i + 1) + ": level " + std::to_string(g.level) + ", score " +
           std::to_string(g.score) + ", food " + std::to_string(g.food) + ", " + Seconds(g.lengthMs) +
           (g.finished ? "" : " (the program ended during it)") + (g.newTopScore ? ", new top score" : "") +
           "\n";
  }
  if (r.games.empty()) out += "  no game played\n";
  out += "  top score at the end: " + (r.topScoreKnown ? std::to_string(r.topScore) : "never read") + "\n";
  out += "  the replay " + RunEnding(r.end) + "\n";
  return out;
}

std::string ReportJson(const VerifyReport& r) {
  std::string out = "{\"file\":" + Json(r.file) + ",\"outcome\":" + Json(OutcomeName(r.outcome)) +
                    ",\"detail\":" + Json(r.detail) + ",\"format\":" + std::to_string(r.format) +
                    ",\"recorded_by\":" + Json(r.recordedBy) + ",\"checked_by\":" + Json(r.checkedBy) +
                    ",\"sha256\":" + Json(r.sha256);
  if (r.claimed)
    out += ",\"recorded_end\":{\"status\":" + std::to_string(r.claimedCode) +
           ",\"at_ms\":" + std::to_string(r.claimedMs) + "}";
  else
    out += ",\"recorded_end\":null";
  if (r.ran) {
    out += ",\"games\":[";
    for (size_t i = 0; i < r.games.size(); i++) {
      const GameSummary& g = r.games[i];
      out += std::string(i > 0 ? "," : "") + "{\"level\":" + std::to_string(g.level) +
             ",\"score\":" + std::to_string(g.score) + ",\"food\":" + std::to_string(g.food) +
             ",\"length_ms\":" + std::to_string(g.lengthMs) +
             ",\"new_top_score\":" + (g.newTopScore ? "true" : "false") +
             ",\"finished\":" + (g.finished ? "true" : "false") + "}";
    }
    out += "],\"top_score\":" + (r.topScoreKnown ? std::to_string(r.topScore) : "null");
    out += ",\"replay_end\":{\"status\":" + std::to_string(r.end.exitCode) +
           ",\"at_ms\":" + std::to_string(r.end.endUs / 1000) +
           ",\"stopped\":" + (r.end.stopped ? "true" : "false") + "}";
  } else {
    out += ",\"games\":null,\"top_score\":null,\"replay_end\":null";
  }
  return out + "}\n";
}

}  // namespace headless
