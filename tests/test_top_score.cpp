// "Top.dat" and the top score screen: the file's cases, what is stored when, and failures.
#include <sys/stat.h>

#include <fstream>

#include "game/end.h"
#include "game/game_state.h"
#include "records/top_score.h"
#include "screen/draw.h"
#include "support.h"

namespace {

namespace key = pc::key;

std::string FileBytes() { return test::ReadFile("Top.dat"); }
// Replaces the whole file with these bytes. The tests write the best score as four bytes, lowest
// first and signed: 2Ch 01h 00h 00h is 300.
void SetFile(const std::string& bytes) { test::WriteFile("Top.dat", bytes); }

class TopScoreTest : public test::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    SetVideoMode(0x13);
  }
  // Shows the top score screen from the menu (or after a game) and leaves it with Enter.
  std::string Show() {
    std::string shown;
    // The text has to be read while the screen is up, so this runs 100 ms in, before the Enter at
    // 300 ms ends it. Times count from now because the clock runs on between calls, which lets one
    // test call Show repeatedly.
    headless::CallAt(test::NowMs() + 100, [&] { shown = test::ReadText(7, 6, 12); });
    headless::Press(test::NowMs() + 300, {key::kEnter});
    headless::Outcome outcome = Run(ShowTopScore);
    EXPECT_FALSE(outcome.stopped);
    return shown;
  }
};

TEST_F(TopScoreTest, FileCasesAndWhatIsShownAndStored) {
  // The file changes only when Score is greater than the stored value or fewer than four bytes can
  // be read, in which case 99 is stored first. An equal score keeps even surplus bytes, while a
  // new best leaves exactly four. Strings with zero bytes need the explicit length, or they would
  // end at the first zero.
  const struct {
    const char* name;
    std::string before;
    int16_t score;
    std::string shown;
    std::string after;
  } cases[] = {
      {"missing", "", 0, "99", std::string("\x63\0\0\0", 4)},
      {"300 against 300", std::string("\x2C\x01\0\0", 4), 300, "300", std::string("\x2C\x01\0\0", 4)},
      {"300 against 303", std::string("\x2C\x01\0\0", 4), 303, "303", std::string("\x2F\x01\0\0", 4)},
      {"-1 before any game", "\xFF\xFF\xFF\xFF", 0, "0", std::string("\0\0\0\0", 4)},
      {"-1 shown with its sign", "\xFF\xFF\xFF\xFF", -5, "-1", "\xFF\xFF\xFF\xFF"},
      {"largest value", "\xFF\xFF\xFF\x7F", 32767, "2147483647", "\xFF\xFF\xFF\x7F"},
      {"six bytes kept", std::string("\x64\0\0\0\xAA\xBB", 6), 100, "100",
       std::string("\x64\0\0\0\xAA\xBB", 6)},
      {"six bytes beaten", std::string("\x64\0\0\0\xAA\xBB", 6), 101, "101", std::string("\x65\0\0\0", 4)},
      {"shorter than four bytes", "\x05\x01", 0, "99", std::string("\x63\0\0\0", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("Top.dat");
    // An empty entry stands for no file at all, not for a file of length zero.
    if (!c.before.empty()) SetFile(c.before);
    Score = c.score;
    EXPECT_EQ(Show(), c.shown);
    EXPECT_EQ(FileBytes(), c.after);
    EXPECT_EQ(TakeIoError(), 0) << "nothing left pending";
  }
}

TEST_F(TopScoreTest, FileDeletedWhileRunningIsRecreatedThenBeaten) {
  SetFile(std::string("\x2C\x01\0\0", 4));
  Score = 150;
  EXPECT_EQ(Show(), "300");
  // The 300 goes with the file: the best score is read from disk at each showing, not remembered
  // from the last one.
  std::remove("Top.dat");
  EXPECT_EQ(Show(), "150") << "recreated with 99, then the last game's 150 stored";
  EXPECT_EQ(FileBytes(), std::string("\x96\0\0\0", 4));
}

TEST_F(TopScoreTest, ReadOnlyFileEndsTheProgramWithError5InGraphicsMode) {
  SetFile(std::string("\x2C\x01\0\0", 4));
  chmod("Top.dat", 0444);
  // No key is queued, as the error has to end the run before any is needed.
  headless::Outcome outcome = Run(ShowTopScore);
  EXPECT_EQ(outcome.exitCode, 5);
  EXPECT_EQ(headless::ErrorText().substr(0, 21), "Runtime error 005 at ");
  EXPECT_EQ(pc::machine.videoMode, 0x13);
  EXPECT_EQ(FileBytes(), std::string("\x2C\x01\0\0", 4));
}

TEST_F(TopScoreTest, OnlyEnterOrEscStillDownLeaveTheScreen) {
  headless::Press(100, {0x1E});
  headless::Press(200, {0x02});  // '1'
  headless::Press(300, {key::kUp});
  headless::Press(400, {key::kEsc}, 5);  // released together with its press, but seen down
  headless::Outcome outcome = Run(ShowTopScore);
  EXPECT_FALSE(outcome.stopped);
  // Ending at exactly 400 ms shows that none of the three earlier keys left the screen.
  EXPECT_EQ(test::NowMs(), 400u);
}

TEST_F(TopScoreTest, KeysTypedBeforeTheWaitAreTakenOneByOne) {
  // During the 200 ms: Up (two characters) then Enter, both released before they are read.
  headless::Press(20, {key::kUp}, 30);
  // Enter is up again at 110 ms, before reading starts at 200 ms. Its character is still waiting,
  // but the key must also be down when the character is taken.
  headless::Press(80, {key::kEnter}, 30);
  headless::Press(500, {key::kEnter});
  Run(ShowTopScore);
  EXPECT_EQ(test::NowMs(), 500u) << "the released Enter did not end the screen";
}

TEST_F(TopScoreTest, EndGameStoresARecordAndAnEqualScoreIsNone) {
  SetFile(std::string("\x63\0\0\0", 4));
  Score = 99;
  headless::Press(100, {key::kEnter});
  Run(EndGame);
  // The position tells the screens apart: Game Over has the score in text row 9, the top score
  // screen in row 6.
  EXPECT_EQ(test::ReadText(7, 9, 5), "99") << "Game Over shows the score";
  EXPECT_EQ(FileBytes(), std::string("\x63\0\0\0", 4));
  Score = 100;
  headless::Press(test::NowMs() + 300, {key::kEnter});
  EXPECT_FALSE(Run(EndGame).stopped);
  EXPECT_EQ(test::ReadText(7, 6, 5), "100") << "the top score screen";
  EXPECT_EQ(FileBytes(), std::string("\x64\0\0\0", 4));
}

}  // namespace
