// Recordings as korvo-headless reads them: the key names, the header with its format and start time,
// and the lines a window session ends with (close, exit).
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "headless_runs.h"
#include "hosts/headless/key_names.h"
#include "hosts/headless/recording.h"
#include "hosts/headless/script.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

TEST(KeyNames, EveryNameIsOneKeyAndReadsBackInAScript) {
  std::set<pc::PcKey> keys;
  std::string script;
  for (const headless::KeyNameEntry& k : headless::AllKeyNames()) {
    EXPECT_TRUE(keys.insert(k.key).second) << k.name << " names a key twice";
    EXPECT_EQ(headless::KeyName(k.key), k.name);
    script += "10 " + std::string(k.name) + " down\n";
  }
  std::vector<headless::ScriptLine> lines;
  std::string error;
  ASSERT_TRUE(headless::ParseScript(script, &lines, &error)) << error;
  ASSERT_EQ(lines.size(), headless::AllKeyNames().size());
  for (size_t i = 0; i < lines.size(); i++)
    EXPECT_EQ(lines[i].keys, std::vector{headless::AllKeyNames()[i].key});
  EXPECT_EQ(headless::KeysNamed("ctrl-break"), (std::vector<pc::PcKey>{pc::key::kLeftCtrl, pc::key::kBreak}));
  EXPECT_TRUE(headless::KeysNamed("end").empty());  // "T end" stops a run; the End key is "endkey"
}

TEST(RecordingHeader, StatesFormatVersionAndTimeAndRejectsOtherFormats) {
  headless::RecordingHeader header;
  std::string error;
  const std::string text = headless::RecordingHeaderText("1.2.3", headless::TimeOfDayText(5'025'309),
                                                         "f.replay", headless::kRecordingFormat);
  ASSERT_TRUE(headless::ReadRecordingHeader(text + "100 esc down\n", &header, &error)) << error;
  EXPECT_EQ(header.format, headless::kRecordingFormat);
  EXPECT_EQ(header.version, "1.2.3");
  EXPECT_EQ(header.time, "13:57:33.09");
  // A comment further down is no header; a script without one is fine.
  ASSERT_TRUE(headless::ReadRecordingHeader("100 esc down\n# time 01:00:00.00\n", &header, &error));
  EXPECT_EQ(header.format, 0);
  EXPECT_EQ(header.time, "");
  EXPECT_FALSE(headless::ReadRecordingHeader("# note\n# korvo recording 7, korvo 9.0.0\n", &header, &error));
  EXPECT_EQ(error, "line 2: a recording of format 7 (by korvo 9.0.0); this program reads formats 1 to 2");
}

// Recordings are read from "run.replay", the name the errors below are checked for.
class RecordingRun : public test::HeadlessRuns {
 protected:
  Result Run(const std::string& script, const std::string& args = "") {
    return HeadlessRuns::Run(script, args, "run.replay");
  }
};

// The farewell on the closing screen depends on the time of day, which a recording's header gives
// unless --time does.
TEST_F(RecordingRun, TheHeaderGivesTheStartTimeUnlessTimeIsGiven) {
  const std::string shutDown = "500 esc press\n700 esc press\n";
  const std::string header = "# korvo recording 1, korvo 1.0.0\n# time 07:08:09.10\n";
  const Result byHeader = Run(header + shutDown);
  EXPECT_EQ(byHeader.status, 0) << byHeader.err;
  EXPECT_EQ(byHeader.out, Run(shutDown, "--time 07:08:09.10").out);
  const Result other = Run(shutDown, "--time 12:00:00.00");
  ASSERT_NE(other.out, byHeader.out) << "pick two times with different farewells";
  EXPECT_EQ(Run(header + shutDown, "--time 12:00:00.00").out, other.out);
  const Result bad =
      Run("# korvo recording 1, korvo 1.0.0\n# time 25:00:00.00\n" + shutDown, "--screen no.png");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("run.replay"), std::string::npos) << bad.err;
  EXPECT_FALSE(fs::exists(dir_ / "no.png"));
}

TEST_F(RecordingRun, AnotherFormatIsRefusedWithFileAndLineAndNothingRuns) {
  const Result r = Run("# korvo recording 3, korvo 3.0.0\n500 esc press\n", "--screen no.png");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("run.replay: line 1: a recording of format 3"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
  EXPECT_FALSE(fs::exists(dir_ / "no.png"));
}

// "T close": the window was closed at T, which ends the program with 255 there. "T exit CODE": the
// session ended at T, so the run goes on until then and says so if it ends differently.
TEST_F(RecordingRun, CloseEndsTheProgramAndExitKeepsTheRunGoingUntilItsTime) {
  Result r = Run("100 enter down\n150 enter up\n400 close\n400 exit 255\n");
  EXPECT_EQ(r.status, 255) << r.err;
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(r.err, "");
  // Without the exit line, the game would stop at its first look for a key after 150 ms.
  r = Run("100 enter down\n150 enter up\n900 exit 0\n");
  EXPECT_EQ(r.status, 124);
  EXPECT_NE(r.err.find("stopped: end at 9"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("the recorded session ended with status 0 at 900 ms, this run with 124"),
            std::string::npos)
      << r.err;
  r = Run("500 esc press\n700 esc press\n5000 exit 0\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.find("recorded session"), std::string::npos) << r.err;
  EXPECT_EQ(Run("100 exit 256\n").status, 2);
  EXPECT_EQ(Run("100 close now\n").status, 2);
}

}  // namespace
