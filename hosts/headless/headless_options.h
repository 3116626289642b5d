// korvo-headless's command line: what it asks for, read strictly, with a message for each mistake.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"

namespace headless {

struct Options {
  std::string script, screen, text, speaker, wav, gif, record;  // empty: not asked for
  int gifScale = 2;                                             // the GIF is 320N x 240N
  uint32_t startHundredths = kDefaultStartHundredths;           // the time of day at the start
  bool timeGiven = false;                                       // by --time, over a recording's own

  // --verify FILE... [--json] [--jobs N] [--time-limit S] [--memory-limit MIB]
  std::vector<std::string> verify;
  bool json = false;
  int jobs = 0;  // 0: one per core
  unsigned timeLimitS = 60;
  unsigned memoryLimitMiB = 512;
};

enum class Command { kRun, kVerify, kHelp, kVersion, kBad };

// The arguments after the program's name. kBad leaves what is wrong, and what is expected, in *error.
Command ParseArgs(const std::vector<std::string>& args, Options* options, std::string* error);
// "HH:MM:SS.hh", two digits each, as hundredths of a second since midnight. The error quotes the text;
// the caller says where it came from (--time, a recording's header).
bool ParseTimeOfDay(const std::string& text, uint32_t* hundredths, std::string* error);

}  // namespace headless
