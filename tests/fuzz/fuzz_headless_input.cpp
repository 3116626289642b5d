// libFuzzer target for what korvo-headless reads from its user: the script and the command line.
//
// The input is taken three ways at once: whole, as a script (ParseScript); split at NUL bytes, as
// the arguments after the program's name (ParseArgs, at most 24 of them); and whole, as a --time value
// (ParseTimeOfDay). The sanitizers catch memory and undefined behaviour; on top of that, or the
// process aborts:
//   - a script that parses has times that never go back and never pass the longest run, a release
//     within it too, keys for every key line and a file for every shot; one that does not gives
//     "line N: " with N between 1 and the number of lines;
//   - arguments refused come with a one-line message; accepted ones have no empty file name and a
//     time of day before midnight;
//   - a time of day is accepted exactly when it is HH:MM:SS.hh within range, and it reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hosts/headless/headless_options.h"
#include "hosts/headless/script.h"

namespace {

void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

void CheckScript(const std::string& text) {
  std::vector<headless::ScriptLine> lines;
  std::string error;
  const bool ok = headless::ParseScript(text, &lines, &error);
  if (!ok) {
    Require(error.compare(0, 5, "line ") == 0, "a script error names its line");
    const long number = std::strtol(error.c_str() + 5, nullptr, 10);
    long count = 1;
    for (char c : text) count += c == '\n';
    Require(number >= 1 && number <= count, "the line named is in the script");
    return;
  }
  uint64_t previous = 0;
  for (const headless::ScriptLine& line : lines) {
    Require(line.timeMs >= previous, "times never go back");
    Require(line.timeMs <= headless::kMaxScriptMs, "no time past the longest run");
    previous = line.timeMs;
    switch (line.kind) {
      case headless::ScriptLine::kPress:
        Require(line.timeMs + line.holdMs <= headless::kMaxScriptMs, "no release past the longest run");
        [[fallthrough]];
      case headless::ScriptLine::kDown:
      case headless::ScriptLine::kUp:
        Require(!line.keys.empty(), "a key line has keys");
        break;
      case headless::ScriptLine::kShot:
        Require(!line.file.empty(), "a shot has a file");
        break;
      case headless::ScriptLine::kEnd:
      case headless::ScriptLine::kClose:
        break;
      case headless::ScriptLine::kExit:
        Require(line.code >= 0 && line.code <= 255, "an exit status fits in a byte");
        break;
    }
  }
}

void CheckArgs(const std::string& text) {
  std::vector<std::string> args;
  size_t start = 0;
  for (size_t i = 0; i <= text.size() && args.size() < 24; i++)
    if (i == text.size() || text[i] == '\0') {
      args.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  headless::Options options;
  std::string error;
  switch (headless::ParseArgs(args, &options, &error)) {
    case headless::Command::kBad:
      Require(!error.empty(), "a refusal says why");
      break;
    case headless::Command::kRun:
      Require(error.empty(), "no message when accepted");
      Require(options.startHundredths < 24u * 60 * 60 * 100, "the time of day is before midnight");
      for (const std::string* file : {&options.script, &options.screen, &options.text, &options.speaker,
                                      &options.wav, &options.record}) {
        bool named = false;
        for (const std::string& a : args) named |= a == *file;
        Require(file->empty() || named, "a file name comes from the arguments");
      }
      break;
    case headless::Command::kVerify:
      Require(error.empty() && !options.verify.empty(), "--verify has files and no message");
      for (const std::string& f : options.verify) Require(!f.empty() && f[0] != '-', "a file is no option");
      break;
    case headless::Command::kHelp:
    case headless::Command::kVersion:
      Require(args.size() == 1, "help and version stand alone");
      break;
  }
}

void CheckTime(const std::string& text) {
  uint32_t hundredths = 0;
  std::string error;
  const bool ok = headless::ParseTimeOfDay(text, &hundredths, &error);
  bool wellFormed = text.size() == 11 && text[2] == ':' && text[5] == ':' && text[8] == '.';
  for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 9u, 10u})
    wellFormed = wellFormed && i < text.size() && text[i] >= '0' && text[i] <= '9';
  const auto two = [&](size_t i) { return (text[i] - '0') * 10 + (text[i + 1] - '0'); };
  const bool inRange = wellFormed && two(0) <= 23 && two(3) <= 59 && two(6) <= 59;
  Require(ok == inRange, "a time of day is accepted exactly when it is HH:MM:SS.hh in range");
  Require(ok == error.empty(), "a refused time says why, an accepted one does not");
  if (ok) {
    char back[16];
    std::snprintf(back, sizeof back, "%02u:%02u:%02u.%02u", hundredths / 360000, hundredths / 6000 % 60,
                  hundredths / 100 % 60, hundredths % 100);
    Require(text == back, "a time of day reads back the same");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckScript(text);
  CheckArgs(text);
  CheckTime(text);
  return 0;
}
