// The whole program: the closing text screen, the farewell's dependence on the time of day, a
// pending error at the end, and Ctrl-Break.
#include <set>

#include "shell/program.h"
#include "support.h"

namespace {

namespace key = pc::key;

using test::TextRow;

class Program : public test::MachineTest {
 protected:
  // Starts the program at a time of day and shuts it down from the menu with Esc, Esc.
  headless::Outcome ShutDown(uint32_t hundredths, uint64_t atMs = 100) {
    headless::Start(hundredths);
    headless::Press(atMs, {key::kEsc});
    headless::Press(atMs + 100, {key::kEsc});
    return Run([] { RunProgram(); });
  }
};

TEST_F(Program, ClosingScreenRowsAndAttributes) {
  headless::Outcome outcome = ShutDown(12u * 360000);
  ASSERT_FALSE(outcome.stopped);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(pc::machine.videoMode, 0x03);
  for (int col = 0; col < 80; col++) EXPECT_EQ(pc::machine.text[0][col].attribute, 0x4F) << col;
  EXPECT_EQ(TextRow(0), std::string(34, ' ') + kProgramTitle);
  EXPECT_EQ(TextRow(1), "");
  for (int col = 0; col < 80; col++) EXPECT_EQ(pc::machine.text[1][col].attribute, 0x07);
  const std::string farewell = TextRow(2);
  bool found = false;
  for (const char* entry : FarewellTable) found |= farewell == entry;
  EXPECT_TRUE(found) << farewell;
  for (size_t col = 0; col < farewell.size(); col++) EXPECT_EQ(pc::machine.text[2][col].attribute, 0x0F);
  EXPECT_EQ(pc::machine.cursorRow, 3);
  EXPECT_EQ(pc::machine.cursorCol, 0);
  for (int row = 3; row < 25; row++) EXPECT_EQ(TextRow(row), "");
}

TEST_F(Program, TheSameHundredthGivesTheSameFarewell) {
  std::set<std::string> seen;
  for (uint32_t start = 0; start < 200; start += 10) {
    ShutDown(start * 7919);
    const std::string first = TextRow(2);
    ShutDown(start * 7919);
    EXPECT_EQ(TextRow(2), first);
    seen.insert(first);
  }
  EXPECT_GT(seen.size(), 5u) << "and other moments give other entries";
}

TEST_F(Program, AnErrorPendingAtTheEndIsReportedOnTheRedRowInsteadOfTheFarewell) {
  headless::Start();
  headless::CallAt(50, [] {
    DosFile file{};
    FileClose(file);  // 103: the file is not open
  });
  headless::Press(100, {key::kEsc});
  headless::Press(200, {key::kEsc});
  headless::Outcome outcome = Run([] { RunProgram(); });
  EXPECT_EQ(outcome.exitCode, 103);
  EXPECT_EQ(TextRow(0).substr(34, 21), "Runtime error 103 at ");
  EXPECT_EQ(TextRow(2), "") << "no farewell";
}

TEST_F(Program, CtrlBreakOnTheMenuEndsTheProgramWithCaretCAnd255) {
  headless::Start();
  headless::Press(100, {key::kLeftCtrl, key::kBreak});
  headless::Press(300, {key::kEsc});
  headless::Press(400, {key::kEsc});
  headless::Outcome outcome = Run([] { RunProgram(); });
  EXPECT_EQ(outcome.exitCode, 255);
  // The menu took the break's 0000h word and went on; the first console write noticed the break.
  EXPECT_EQ(TextRow(0), std::string(34, ' ') + kProgramTitle + "^C");
  EXPECT_EQ(TextRow(2), "") << "no farewell";
}

}  // namespace
