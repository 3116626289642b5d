// korvo-headless end to end: its command line, scripts, stop rule and outputs, and golden runs
// whose screenshots must match the recorded ones pixel for pixel.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "headless_runs.h"
#include "hosts/headless/media_files.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

using test::ReadFile;
using test::WriteFile;
using Headless = test::HeadlessRuns;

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
  const std::string text = ReadFile(dir_ / "closing.txt");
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
  WriteFile(dir_ / "run.script", "100 esc press\n200 esc press\n");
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
  EXPECT_NE(ReadFile(dir_ / "closing.txt").find("Korvo Snake"), std::string::npos);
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

// A script that would create "Top.dat" (the top score from the menu): a bad argument must stop before.
constexpr char kTopScoreScript[] = "100 down press\n200 enter press\n300 esc press\n";

TEST_F(Headless, ANulByteAnywhereInALineIsRefusedByLineAndNothingRunsOrIsWritten) {
  using namespace std::string_literals;
  const struct {
    std::string line;
    const char* where;
  } bad[] = {
      {"+100 shot a\0b.png\n"s, "line 4: a NUL byte at column 12"},
      {"400 esc\0 press\n"s, "line 4: a NUL byte at column 8"},
      {"# a comment \0\n"s, "line 4: a NUL byte at column 13"},
      {"\0\n"s, "line 4: a NUL byte at column 1"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.where);
    Result r = Run(kTopScoreScript + b.line, "--screen never.png");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(b.where), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "Top.dat")) << "the program ran";
    EXPECT_FALSE(fs::exists(dir_ / "a")) << "a shot was written under the name cut at the NUL";
    EXPECT_FALSE(fs::exists(dir_ / "never.png"));
  }
}

TEST_F(Headless, BadArgumentsAreNamedWithWhatIsExpectedAndNothingRuns) {
  const struct {
    const char* args;
    const char* message;
  } bad[] = {
      {"--time +1:+2:+3.+4", "--time \"+1:+2:+3.+4\": expected HH:MM:SS.hh, two digits each"},
      {"--time \" 1: 2: 3. 4\"", "expected HH:MM:SS.hh"},
      {"--time -0:00:00.00", "expected HH:MM:SS.hh"},
      {"--time 12:00:00.000", "expected HH:MM:SS.hh"},
      {"--time 25:00:00.00", "--time \"25:00:00.00\": the hour must be 00 to 23"},
      {"--time 12:60:00.00", "the minutes must be 00 to 59"},
      {"--time 12:00:60.00", "the seconds must be 00 to 59"},
      {"--time", "--time needs a time of day"},
      {"--time 08:00:00.00 --time 09:00:00.00", "--time is given twice"},
      {"--screen \"\"", "--screen needs a file name for the PNG picture, not an empty one"},
      {"--wav", "--wav needs a file name"},
      {"--text a.txt --text b.txt", "--text is given twice"},
      {"--frobnicate", "unknown argument \"--frobnicate\""},
      {"--help", "\"--help\" takes no other argument"},
      {"--screen /nonexistent/x.png", "--screen /nonexistent/x.png: No such file or directory"},
      {"--text .", "--text .: is a directory"},
      {"--speaker sub/", "--speaker sub/: is a directory"},
  };
  fs::create_directory(dir_ / "sub");
  for (const auto& b : bad) {
    SCOPED_TRACE(b.args);
    Result r = Run(kTopScoreScript, b.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "Top.dat")) << "the program ran";
  }
  Result good = Run(kTopScoreScript, "--time 23:59:59.99 --text t.txt");
  EXPECT_EQ(good.status, 124) << good.err;
  EXPECT_TRUE(fs::exists(dir_ / "Top.dat"));
}

TEST_F(Headless, ScriptFileErrorsNameTheFileAndTheCause) {
  fs::create_directory(dir_ / "sub");
  WriteFile(dir_ / "secret.script", "100 esc press\n");
  chmod((dir_ / "secret.script").c_str(), 0);
  const struct {
    const char* command;
    const char* message;
  } bad[] = {
      {"\"$KH\" --script sub", "--script sub: is a directory"},
      {"\"$KH\" --script missing.script", "--script missing.script: No such file or directory"},
      {"\"$KH\" --script - <&-", "--script standard input: is closed"},
      {"\"$KH\" --script - <sub", "--script standard input: is a directory"},
      {"head -c 70000000 /dev/zero | \"$KH\" --script -", "--script standard input: longer than 64 MiB"},
      {geteuid() == 0 ? nullptr : "\"$KH\" --script secret.script",
       "--script secret.script: Permission denied"},
  };
  for (const auto& b : bad) {
    if (b.command == nullptr) continue;  // root reads any file
    SCOPED_TRACE(b.command);
    Result r = Shell(b.command);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
  }
}

TEST_F(Headless, ScriptTimesPastTheLongestRunAreRefusedByLine) {
  std::string many;
  for (int i = 0; i < 100; i++) many += "+999999999999 esc press\n";
  const struct {
    std::string script;
    const char* message;
  } bad[] = {
      {many, "line 1: time 999999999999 ms is past the longest run, 86400000 ms"},
      {"100 esc press\n+86400000 esc press\n", "line 2: time 86400100 ms is past the longest run"},
      {"86399990 esc press\n", "line 1: the release at 86400040 ms is past the longest run"},
      {"10 esc press 86400000\n", "line 1: the release at 86400010 ms"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.message);
    Result r = Run(b.script);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("run.script: " + std::string(b.message)), std::string::npos) << r.err;
  }
  Result last = Run("86400000 end\n");
  EXPECT_EQ(last.err, "stopped: end at 86400000 ms\n") << "the longest run itself is allowed";
}

TEST_F(Headless, AKeyStillHeldWhenTheScriptRunsOutEndsTheRun) {
  const char* held[] = {
      "100 enter down\n",                               // menu, then every game step pauses
      "100 down down\n",                                // the menu's cursor
      "100 enter press\n200 up down\n",                 // a game, turning up for ever
      "100 enter press\n200 enter down\n",              // a paused game
      "100 down press\n200 enter press\n300 a down\n",  // the top score screen
  };
  for (const char* script : held) {
    SCOPED_TRACE(script);
    Result r = Run(script);
    EXPECT_EQ(r.status, 124) << "137: still running after a minute";
    EXPECT_EQ(r.err.substr(0, 9), "stopped: ") << r.err;
  }
}

TEST_F(Headless, ShotPathsAndWavLengthAreCheckedBeforeTheRun) {
  Result r = Run(std::string(kTopScoreScript) + "400 shot /nonexistent/shot.png\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("run.script: shot at 400 ms: /nonexistent/shot.png: No such file"), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "Top.dat"));
  // 16-bit samples at 48 kHz pass the WAV format's 4 GiB after 44,739 s.
  r = Run(std::string(kTopScoreScript) + "44740000 end\n", "--wav long.wav");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--wav long.wav: the script runs to 44740000 ms, longer than a WAV file can hold"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "Top.dat"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 3) << "run.script and the two outputs only";
}

TEST_F(Headless, AnOutputThatCannotBeWrittenWholeLeavesTheOlderFile) {
  // A file-size limit of one block plays the full disk: "Top.dat" and the text fit, the picture and
  // the sound do not.
  for (const char* name : {"closing.png", "sound.wav"}) WriteFile(dir_ / name, "older");
  Result r = Shell(
      "ulimit -f 1; printf \"100 esc press\\n200 esc press\\n\" | \"$KH\" --script - "
      "--screen closing.png --text closing.txt --wav sound.wav");
  EXPECT_EQ(r.status, 2) << r.err;
  for (const char* name : {"closing.png", "sound.wav"}) {
    EXPECT_EQ(ReadFile(dir_ / name), "older") << name;
    EXPECT_NE(r.err.find(std::string("korvo-headless: ") + name + ": File too large"), std::string::npos)
        << r.err;
  }
  EXPECT_NE(r.err.find("the program itself ended with status 0"), std::string::npos) << r.err;
  // Nothing else: no part of any output left beside it.
  EXPECT_NE(ReadFile(dir_ / "closing.txt").find("Korvo Snake"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 5) << "three outputs, stdout.txt, stderr.txt";
}

TEST_F(Headless, ARunEndedByASignalLeavesNoPartOfAnOutput) {
  // A paused game for 12 hours with its sound: long enough to be stopped while the WAV is written.
  WriteFile(dir_ / "sound.wav", "older");
  WriteFile(dir_ / "long.script", "100 enter press\n300 enter press\n44000000 end\n");
  Result r = Shell("\"$KH\" --script long.script --wav sound.wav & sleep 1; kill -TERM $!; wait $!");
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
  EXPECT_EQ(ReadFile(dir_ / "sound.wav"), "older");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 4) << "long.script, sound.wav, stdout, stderr";
}

TEST_F(Headless, ReadOnlyTopDatEndsWithRuntimeError5OverTheGraphicsScreen) {
  WriteFile(dir_ / "Top.dat", std::string("\x2C\x01\0\0", 4));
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
  const std::string log = ReadFile(dir_ / "speaker.txt");
  std::istringstream lines(log);
  std::string first;
  std::getline(lines, first);
  EXPECT_EQ(first, "1882.000 on 755") << "the buzz begins when the snake dies, 33 steps of 54 ms in";
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 121);
  const std::string wav = ReadFile(dir_ / "sound.wav");
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.size(), 44u + 2 * 48000 * 3050 / 1000) << "the run's 3 s and a 50 ms tail at 48 kHz";
}

// Golden runs: tests/golden/NAME.script, run at a fixed time of day (with NAME/Top.dat.seed as Top.dat
// when there is one); the exit status and the set of PNGs the script shoots must equal those recorded in
// tests/golden/NAME/, pixel for pixel. With KORVO_UPDATE_GOLDEN=1 the run records them instead, after a
// deliberate change to what the screens show.
TEST_F(Headless, GoldenRunsMatchTheirRecordedScreens) {
  const fs::path golden = fs::path(KORVO_SOURCE_DIR) / "tests" / "golden";
  const char* update = std::getenv("KORVO_UPDATE_GOLDEN");
  const bool recording = update != nullptr && std::string(update) == "1";
  const auto shots = [](const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& file : fs::directory_iterator(dir))
      if (file.path().extension() == ".png") names.insert(file.path().filename());
    return names;
  };
  int runs = 0;
  for (const auto& entry : fs::directory_iterator(golden)) {
    if (entry.path().extension() != ".script") continue;
    const std::string name = entry.path().stem();
    SCOPED_TRACE(name);
    runs++;
    for (const auto& old : fs::directory_iterator(dir_)) fs::remove_all(old.path());
    const fs::path expected = golden / name;
    if (fs::exists(expected / "Top.dat.seed")) fs::copy_file(expected / "Top.dat.seed", dir_ / "Top.dat");
    Result r = Run(ReadFile(entry.path()), "--time 12:34:56.78 --screen end.png");
    if (recording) {
      fs::create_directories(expected);
      for (const std::string& old : shots(expected)) fs::remove(expected / old);
      for (const std::string& shot : shots(dir_)) fs::copy_file(dir_ / shot, expected / shot);
      WriteFile(expected / "exit-status", std::to_string(r.status) + "\n");
      std::printf("recorded %s: exit %d, %zu screens\n", name.c_str(), r.status, shots(expected).size());
    }
    EXPECT_EQ(std::to_string(r.status) + "\n", ReadFile(expected / "exit-status")) << r.err;
    EXPECT_EQ(shots(dir_), shots(expected)) << "the screens shot are the ones recorded";
    for (const std::string& shot : shots(expected)) {
      Png want, got;
      ASSERT_TRUE(ReadPng(expected / shot, &want));
      if (!ReadPng(dir_ / shot, &got)) continue;  // reported above
      EXPECT_EQ(got.width, want.width);
      EXPECT_TRUE(got.rgb == want.rgb) << shot << " differs from the recorded screen";
    }
  }
  EXPECT_GT(runs, 0);
}

}  // namespace
