// korvo-headless --verify: each recording checked in a process of its own, under limits on time and
// memory, many at once; the reports in the order the files were given.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace headless {

struct VerifyOptions {
  std::vector<std::string> files;
  bool json = false;
  int jobs = 0;              // 0: one per core
  unsigned timeLimitS = 60;  // processor time for one recording
  unsigned memoryLimitMiB = 512;
};

// Prints a report per file on standard output; 0 when every file verified, else 1.
int VerifyFiles(const VerifyOptions& options, const std::string& version);

}  // namespace headless
