// A fixture for end-to-end runs of korvo-headless, each test in a scratch directory of its own.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support.h"

#ifndef KORVO_HEADLESS
#error "KORVO_HEADLESS must name the korvo-headless program"
#endif

namespace test {

class HeadlessRuns : public ::testing::Test {
 protected:
  struct Result {
    int status;
    std::string out, err;
  };
  // Runs korvo-headless in the test's directory with the script given as text, written to scriptFile.
  Result Run(const std::string& script, const std::string& args = "", const char* scriptFile = "run.script") {
    WriteFile(dir_ / scriptFile, script);
    return Shell("\"$KH\" --script " + std::string(scriptFile) + " " + args);
  }
  // Runs a shell command in the test's directory, korvo-headless as $KH. A run that does not end
  // within a minute is killed (status 137), so a run that would go on for ever fails instead of hanging.
  Result Shell(const std::string& command) {
    const std::string line = "cd '" + dir_.string() +
                             "' && KH='" KORVO_HEADLESS "' timeout -s KILL 60 sh -c '" + command +
                             "' >stdout.txt 2>stderr.txt";
    const int raw = std::system(line.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(dir_ / "stdout.txt"),
            ReadFile(dir_ / "stderr.txt")};
  }
  ScratchDirectory scratch_;
  const std::filesystem::path dir_ = scratch_.path;
};

}  // namespace test
