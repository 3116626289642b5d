// Reads korvo-headless's arguments: every option once, every value checked.
#include "hosts/headless/headless_options.h"

#include <cctype>

namespace headless {
namespace {

// Turns the argument list into an Options and a Command, leaving a message in *error at the first
// mistake. ParseArgs walks the list once, taking an option together with its value, and fills
// *options as it goes, so after kBad some fields may already be set. ParseTimeOfDay serves both
// --time and a caller with a time from elsewhere; it checks the text's shape with Digits before
// Two converts it. Neither helper checks the length, so the caller must.
bool Digits(const std::string& s, size_t at) {
  return std::isdigit(static_cast<unsigned char>(s[at])) &&
         std::isdigit(static_cast<unsigned char>(s[at + 1]));
}

unsigned Two(const std::string& s, size_t at) {
  return static_cast<unsigned>(s[at] - '0') * 10 + static_cast<unsigned>(s[at + 1] - '0');
}

// A whole number from 1 to max, for --jobs and the limits.
bool ParseCount(const std::string& text, unsigned max, unsigned* value) {
  if (text.empty() || text.size() > 6) return false;
  unsigned v = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v < 1 || v > max) return false;
  *value = v;
  return true;
}

// --verify's arguments: files, and its own options anywhere among them.
Command ParseVerifyArgs(const std::vector<std::string>& args, Options* options, std::string* error) {
  struct Number {
    const char* name;
    unsigned max;
    const char* what;
    bool given;
    unsigned value;
  } numbers[] = {{"--jobs", 1024, "checks at once", false, 0},
                 {"--time-limit", 3600, "seconds of processor time for each recording", false, 0},
                 {"--memory-limit", 65536, "MiB of memory for each recording", false, 0}};
  bool verifyGiven = false;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& arg = args[i];
    if (arg == "--verify" || arg == "--json") {
      bool& given = arg == "--verify" ? verifyGiven : options->json;
      if (given) {
        *error = arg + " is given twice";
        return Command::kBad;
      }
      given = true;
      continue;
    }
    Number* number = nullptr;
    for (Number& n : numbers)
      if (arg == n.name) number = &n;
    if (number != nullptr) {
      const std::string value = i + 1 < args.size() ? args[i + 1] : "";
      if (number->given) {
        *error = arg + " is given twice";
        return Command::kBad;
      }
      if (!ParseCount(value, number->max, &number->value)) {
        *error = arg + " needs " + number->what + ", 1 to " + std::to_string(number->max) +
                 (i + 1 < args.size() ? ", not \"" + value + "\"" : "");
        return Command::kBad;
      }
      number->given = true;
      i++;
      continue;
    }
    if (arg == "-") {
      *error = "--verify reads files, not standard input";
      return Command::kBad;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      *error =
          "\"" + arg + "\" is not an option of --verify (a file whose name starts with - is ./" + arg + ")";
      return Command::kBad;
    }
    if (arg.empty()) {
      *error = "--verify needs file names, not an empty one";
      return Command::kBad;
    }
    options->verify.push_back(arg);
  }
  if (options->verify.empty()) {
    *error = "--verify needs one or more recordings";
    return Command::kBad;
  }
  if (numbers[0].given) options->jobs = static_cast<int>(numbers[0].value);
  if (numbers[1].given) options->timeLimitS = numbers[1].value;
  if (numbers[2].given) options->memoryLimitMiB = numbers[2].value;
  return Command::kVerify;
}

}  // namespace

// Writes *hundredths only on success and *error only on failure. "08:15:00.42" gives ((8 * 60 +
// 15) * 60 + 0) * 100 + 42 = 2970042.
bool ParseTimeOfDay(const std::string& text, uint32_t* hundredths, std::string* error) {
  const std::string quoted = "\"" + text + "\": ";
  // The size test comes first so that every index below, up to 10, is inside the text.
  if (text.size() != 11 || !Digits(text, 0) || text[2] != ':' || !Digits(text, 3) || text[5] != ':' ||
      !Digits(text, 6) || text[8] != '.' || !Digits(text, 9)) {
    *error = quoted + "expected HH:MM:SS.hh, two digits each, like 08:15:00.42";
    return false;
  }
  const unsigned h = Two(text, 0), m = Two(text, 3), s = Two(text, 6), hh = Two(text, 9);
  if (h > 23)
    *error = quoted + "the hour must be 00 to 23";
  else if (m > 59)
    *error = quoted + "the minutes must be 00 to 59";
  else if (s > 59)
    *error = quoted + "the seconds must be 00 to 59";
  else {
    *hundredths = ((h * 60 + m) * 60 + s) * 100 + hh;
    return true;
  }
  return false;
}

Command ParseArgs(const std::vector<std::string>& args, Options* options, std::string* error) {
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) return Command::kHelp;
  if (args.size() == 1 && (args[0] == "-V" || args[0] == "--version")) return Command::kVersion;
  for (const std::string& arg : args)
    if (arg == "--verify") return ParseVerifyArgs(args, options, error);
  for (const char* verifyOnly : {"--json", "--jobs", "--time-limit", "--memory-limit"})
    for (const std::string& arg : args)
      if (arg == verifyOnly) {
        *error = arg + " is for --verify FILE...";
        return Command::kBad;
      }
  struct FileOption {
    const char* name;
    std::string* value;
    const char* what;
  };
  const FileOption files[] = {
      {"--script", &options->script, "a script file, or - for standard input"},
      {"--screen", &options->screen, "a file name for the PNG picture"},
      {"--text", &options->text, "a file name for the text screen"},
      {"--speaker", &options->speaker, "a file name for the speaker log"},
      {"--wav", &options->wav, "a file name for the WAV sound"},
      {"--gif", &options->gif, "a file name for the animated GIF"},
      {"--record", &options->record, "a file name for the recording"},
  };
  bool scaleGiven = false;
  bool timeGiven = false;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--time") {
      if (!hasValue) {
        *error = "--time needs a time of day, HH:MM:SS.hh";
        return Command::kBad;
      }
      if (timeGiven) {
        *error = "--time is given twice";
        return Command::kBad;
      }
      timeGiven = options->timeGiven = true;
      if (!ParseTimeOfDay(args[++i], &options->startHundredths, error)) {
        *error = "--time " + *error;
        return Command::kBad;
      }
      continue;
    }
    if (arg == "--gif-scale") {
      const std::string value = hasValue ? args[i + 1] : "";
      if (value.size() != 1 || value[0] < '1' || value[0] > '8') {
        *error = "--gif-scale needs a whole number from 1 to 8" + (hasValue ? ", not \"" + value + "\"" : "");
        return Command::kBad;
      }
      if (scaleGiven) {
        *error = "--gif-scale is given twice";
        return Command::kBad;
      }
      scaleGiven = true;
      options->gifScale = value[0] - '0';
      i++;
      continue;
    }
    const FileOption* option = nullptr;
    for (const FileOption& f : files)
      if (arg == f.name) option = &f;
    if (option == nullptr) {
      *error = arg == "-h" || arg == "--help" || arg == "-V" || arg == "--version"
                   ? "\"" + arg + "\" takes no other argument"
                   : "unknown argument \"" + arg + "\"";
      return Command::kBad;
    }
    if (!hasValue || args[i + 1].empty()) {
      *error = std::string(option->name) + " needs " + option->what + (hasValue ? ", not an empty one" : "");
      return Command::kBad;
    }
    if (!option->value->empty()) {
      *error = std::string(option->name) + " is given twice";
      return Command::kBad;
    }
    *option->value = args[++i];
  }
  if (scaleGiven && options->gif.empty()) {
    *error = "--gif-scale is for --gif FILE";
    return Command::kBad;
  }
  return Command::kRun;
}

}  // namespace headless
