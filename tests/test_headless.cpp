// korvo-headless end to end: its command line, scripts, stop rule and outputs, and golden runs
// whose screenshots must match the recorded ones pixel for pixel.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "hosts/headless/media_files.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int status;
  std::string out, err;
};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Headless : public ::testing::Test {
 protected:
  // Runs korvo-headless in the test's directory with the script given as text.
  Result Run(const std::string& script, const std::string& args = "") {
    std::ofstream(dir_ / "run.script") << script;
    const std::string command = "cd '" + dir_.string() + "' && '" KORVO_HEADLESS "' --script run.script " +
                                args + " >stdout.txt 2>stderr.txt";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(dir_ / "stdout.txt"), Slurp(dir_ / "stderr.txt")};
  }
  test::ScratchDirectory scratch_;
  const fs::path dir_ = scratch_.path;
};

// The in-process host's own promise to the fixture: a call the run never reached is reported, also
// across a reset of the clock, and only once.
TEST(HeadlessHost, CallsTheRunNeverReachedAreReported) {
  headless::Start();
  headless::TakeCallsNotRun();
  bool ran = false;
  headless::CallAt(10, [&] { ran = true; });
  headless::CallAt(500, [] {});
  headless::EndAt(100);
  EXPECT_TRUE(headless::Run([] { WaitMs(1000); }).stopped);
  EXPECT_TRUE(ran);
  headless::CallAt(50, [] {});
  headless::Start();
  EXPECT_EQ(headless::TakeCallsNotRun(), (std::vector<uint64_t>{50, 500}));
  EXPECT_TRUE(headless::TakeCallsNotRun().empty());
}

using Png = pc::RgbImage;
using pc::ReadPng;

TEST_F(Headless, ShutDownWritesTheClosingScreenAndExitsZero) {
  Result r =
      Run("100 esc press\n200 esc press\n", "--time 08:15:00.42 --text closing.txt --screen closing.png");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string text = Slurp(dir_ / "closing.txt");
  std::istringstream lines(text);
  std::string row1, row2, row3;
  std::getline(lines, row1);
  std::getline(lines, row2);
  std::getline(lines, row3);
  EXPECT_EQ(row1, std::string(34, ' ') + "Korvo Snake");
  EXPECT_EQ(row2, "");
  EXPECT_GE(row3.size(), 14u);
  EXPECT_EQ(r.out, text) << "the closing text also goes to standard output";
  Png png;
  ASSERT_TRUE(ReadPng(dir_ / "closing.png", &png));
  EXPECT_EQ(png.width, 640);
  EXPECT_EQ(png.height, 400);
  // The same time of day gives the same farewell.
  Result again = Run("100 esc press\n200 esc press\n", "--time 08:15:00.42");
  EXPECT_EQ(again.out, text);
}

TEST_F(Headless, StandardOutputWithoutAReaderChangesNothingElse) {
  // korvo-headless | head -c0: the closing text meets a pipe nobody reads, and the program still ends
  // with its own status and writes its files.
  std::ofstream(dir_ / "run.script") << "100 esc press\n200 esc press\n";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  close(out[0]);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    if (chdir(dir_.c_str()) == 0)
      execl(KORVO_HEADLESS, KORVO_HEADLESS, "--script", "run.script", "--text", "closing.txt", nullptr);
    _exit(99);
  }
  close(out[1]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(Slurp(dir_ / "closing.txt").find("Korvo Snake"), std::string::npos);
}

TEST_F(Headless, StopsWhenTheProgramWaitsForAKeyThatWillNotCome) {
  Result r = Run("# nothing but a comment\n");
  EXPECT_EQ(r.status, 124);
  EXPECT_EQ(r.err, "stopped: waiting for a key at 0 ms\n");
  // A game left to run on stops at its first look for a key after the script is over.
  r = Run("100 enter press\n");
  EXPECT_EQ(r.err, "stopped: waiting for a key at 154 ms\n");
  r = Run("50 down press\n+250 end\n");
  EXPECT_EQ(r.status, 124);
  EXPECT_EQ(r.err, "stopped: end at 300 ms\n");
}

TEST_F(Headless, BadScriptLinesAreReportedWithTheirNumberAndNothingRuns) {
  const char* bad[] = {"100 esc press\n\n200 jump press\n", "abc esc press\n", "100 esc wiggle\n",
                       "100 esc press\n50 esc press\n", "100 shot\n"};
  for (const char* script : bad) {
    Result r = Run(script, "--screen never.png");
    EXPECT_EQ(r.status, 2) << script;
    EXPECT_NE(r.err.find("line "), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "never.png"));
  }
  EXPECT_NE(Run("1 esc press\n1 wiggle\n").err.find("line 2"), std::string::npos);
  EXPECT_EQ(Run("", "--time 25:00:00.00").status, 2);
  EXPECT_EQ(Run("", "--frobnicate").status, 2);
}

TEST_F(Headless, ReadOnlyTopDatEndsWithRuntimeError5OverTheGraphicsScreen) {
  std::ofstream(dir_ / "Top.dat", std::ios::binary) << std::string("\x2C\x01\0\0", 4);
  chmod((dir_ / "Top.dat").c_str(), 0444);
  Result r = Run("100 down press\n200 enter press\n", "--screen error.png");
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.err.substr(0, 21), "Runtime error 005 at ");
  Png png;
  ASSERT_TRUE(ReadPng(dir_ / "error.png", &png));
  EXPECT_EQ(png.width, 320) << "still in graphics mode";
}

TEST_F(Headless, SpeakerLogAndWavOfAGameWithSound) {
  // No key: the snake dies after 33 steps, then the buzz; the Game Over screen waits.
  Result r = Run("100 enter press\n3000 end\n", "--speaker speaker.txt --wav sound.wav");
  EXPECT_EQ(r.status, 124);
  const std::string log = Slurp(dir_ / "speaker.txt");
  std::istringstream lines(log);
  std::string first;
  std::getline(lines, first);
  EXPECT_EQ(first, "1882.000 on 755") << "the buzz begins when the snake dies, 33 steps of 54 ms in";
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 121);
  const std::string wav = Slurp(dir_ / "sound.wav");
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.size(), 44u + 2 * 48000 * 3050 / 1000) << "the run's 3 s and a 50 ms tail at 48 kHz";
}

// Golden runs: tests/golden/NAME.script, run at a fixed time of day; every PNG the script shoots must
// equal tests/golden/NAME/ of the same name. tools/update-golden rerecords them after a deliberate change.
TEST_F(Headless, GoldenRunsMatchTheirRecordedScreens) {
  const fs::path golden = fs::path(KORVO_SOURCE_DIR) / "tests" / "golden";
  int runs = 0;
  for (const auto& entry : fs::directory_iterator(golden)) {
    if (entry.path().extension() != ".script") continue;
    const std::string name = entry.path().stem();
    SCOPED_TRACE(name);
    runs++;
    for (const auto& old : fs::directory_iterator(dir_)) fs::remove_all(old.path());
    if (fs::exists(golden / name / "Top.dat.seed"))
      fs::copy_file(golden / name / "Top.dat.seed", dir_ / "Top.dat");
    Result r = Run(Slurp(entry.path()), "--time 12:34:56.78 --screen end.png");
    const fs::path expected = golden / name;
    EXPECT_EQ(std::to_string(r.status) + "\n", Slurp(expected / "exit-status")) << r.err;
    for (const auto& shot : fs::directory_iterator(expected)) {
      if (shot.path().extension() != ".png") continue;
      Png want, got;
      ASSERT_TRUE(ReadPng(shot.path(), &want));
      ASSERT_TRUE(ReadPng(dir_ / shot.path().filename(), &got)) << shot.path().filename();
      EXPECT_EQ(got.width, want.width);
      EXPECT_TRUE(got.rgb == want.rgb) << shot.path().filename() << " differs from the recorded screen";
    }
  }
  EXPECT_GT(runs, 0);
}

}  // namespace
