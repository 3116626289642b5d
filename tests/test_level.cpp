// The level screen: bars painted and erased, Level and StepDelay kept together, leaving by Esc or
// Enter, and the level's effect on the next game.
#include "assets/images.h"
#include "game/game_state.h"
#include "game/play.h"
#include "records/level.h"
#include "screen/draw.h"
#include "screen/image.h"
#include "shell/settings.h"
#include "support.h"

namespace {

using test::Pixel;
namespace key = pc::key;

// What the fill rows of bar L show: 'i' all ink, 'l' all LCD, 'p' the picture's own.
char BarFill(int bar, const uint8_t* picture) {
  // Three guesses start true and each pixel can only knock them out, so a result other than '?'
  // means the whole fill agrees.
  bool ink = true, lcd = true, same = true;
  // Bars grow upward from a shared bottom row, 109. Bar 1 starts at row 91 and bar 9 at row 59,
  // each 4 pixels wide (bar 1 covers x 108 to 111). The step of 2 visits just the odd rows, the
  // ones a fill occupies.
  for (int y = 95 - 4 * bar; y <= 109; y += 2)
    for (int x = 12 * bar + 96; x <= 12 * bar + 99; x++) {
      ink &= Pixel(x, y) == ColorInk;
      lcd &= Pixel(x, y) == ColorLcd;
      same &= Pixel(x, y) == picture[kScreenWidth * y + x];
    }
  // The picture is tested first, so 'i' and 'l' also tell that the screen differs from the picture
  // there.
  return same ? 'p' : ink ? 'i' : lcd ? 'l' : '?';
}

// Holds the picture as a reference copy; Bars and OnlyFillsChanged compare the live screen with
// it, and can be called from a CallAt while LevelScreen is still running.
class LevelScreenTest : public test::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    SetVideoMode(0x13);
    ShowImage(0, 0, LevelImage, picture_, 0);
  }
  std::string Bars() const {
    std::string s;
    for (int bar = 1; bar <= 9; bar++) s += BarFill(bar, picture_);
    return s;
  }
  // Everything outside the fill areas is the picture's, outlines included.
  bool OnlyFillsChanged() const {
    for (int y = 0; y < 200; y++)
      for (int x = 0; x < 320; x++) {
        const int bar = (x - 96) / 12;
        // Bar 5, for example, owns x 156 to 159 on odd rows 75 to 109. The test x >= 108 shuts out
        // the strip left of bar 1, where the division gives 0 or rounds toward it. Even rows
        // between the fill lines must still match the picture.
        const bool fill =
            x >= 108 && (x - 96) % 12 < 4 && bar <= 9 && y % 2 == 1 && y >= 95 - 4 * bar && y <= 109;
        if (!fill && Pixel(x, y) != picture_[kScreenWidth * y + x]) return false;
      }
    return true;
  }
  uint8_t picture_[kFrameBufferSize] = {};
};

TEST_F(LevelScreenTest, EnteringAtNinePaintsBarNineAndErasesNothing) {
  Level = 9;
  // The pairs used in these tests all fit StepDelay = 108 - 6 * Level: 54 at level 9, 78 at level
  // 5, 102 at level 1.
  StepDelay = 54;
  headless::CallAt(1, [this] {
    std::string bars = Bars();
    EXPECT_EQ(bars.substr(0, 8), "pppppppp");
    EXPECT_EQ(bars[8], 'i');
    EXPECT_TRUE(OnlyFillsChanged());
  });
  headless::Press(100, {key::kEnter});
  EXPECT_FALSE(Run(LevelScreen).stopped);
  EXPECT_EQ(test::NowMs(), 100u) << "left by the Enter, not before";
}

TEST_F(LevelScreenTest, EnteringAtFivePaintsFiveAndErasesSixToNine) {
  Level = 5;
  StepDelay = 78;
  headless::CallAt(1, [this] {
    EXPECT_EQ(Bars(), "ppppillll");
    EXPECT_TRUE(OnlyFillsChanged());
  });
  headless::Press(100, {key::kEsc});
  EXPECT_FALSE(Run(LevelScreen).stopped);
  EXPECT_EQ(test::NowMs(), 100u) << "left by the Esc, not before";
  EXPECT_EQ(Level, 5);
}

TEST_F(LevelScreenTest, EightDownsGiveLevelOneAndOnlyBarOneFilled) {
  Level = 9;
  StepDelay = 54;
  // Level 9 reaches 1 with the eighth press, at 800 ms; the one at 900 ms meets the lower limit.
  for (uint64_t i = 0; i < 9; i++) headless::Press(100 + 100 * i, {key::kDown});  // the ninth changes nothing
  headless::CallAt(1000, [this] {
    EXPECT_EQ(Level, 1);
    EXPECT_EQ(StepDelay, 102);
    EXPECT_EQ(Bars(), "illllllll");
    EXPECT_TRUE(OnlyFillsChanged()) << "erased bars keep their outlines";
  });
  headless::Press(1100, {key::kUp});
  headless::CallAt(1200, [this] {
    EXPECT_EQ(Level, 2);
    EXPECT_EQ(StepDelay, 96);
    EXPECT_EQ(Bars(), "iilllllll");
  });
  headless::Press(1300, {key::kEnter});
  EXPECT_FALSE(Run(LevelScreen).stopped);
  EXPECT_EQ(test::NowMs(), 1300u);
  EXPECT_EQ(Level, 2);
}

TEST_F(LevelScreenTest, HeldUpRepeatsToNineAndStops) {
  Level = 5;
  StepDelay = 78;
  // Held from 100 to 2100 ms: the press gives 6, and the repeats at 600, 692 and 784 ms give 7, 8
  // and 9. Later repeats meet the upper limit.
  headless::Press(100, {key::kUp}, 2000);
  headless::CallAt(650, [] { EXPECT_EQ(Level, 7) << "the press and the first repeat at 600 ms"; });
  headless::CallAt(2000, [this] {
    EXPECT_EQ(Level, 9);
    EXPECT_EQ(StepDelay, 54);
    EXPECT_EQ(Bars().substr(4), "iiiii");
  });
  headless::Press(2500, {0x1E});  // other keys are taken and ignored
  headless::CallAt(2600, [] { EXPECT_EQ(Level, 9); });
  headless::Press(3000, {key::kEsc});
  EXPECT_FALSE(Run(LevelScreen).stopped);
  EXPECT_EQ(test::NowMs(), 3000u) << "the other key did not end the screen";
  EXPECT_EQ(StepDelay, 54);
}

TEST_F(LevelScreenTest, TheNextGameRunsAndScoresAtTheChosenLevel) {
  Level = 9;
  StepDelay = 54;
  for (uint64_t i = 0; i < 4; i++) headless::Press(100 + 100 * i, {key::kDown});
  headless::Press(600, {key::kEsc});
  // Fatal on failure, since the game below depends on the level chosen here and on the time the
  // screen ended.
  ASSERT_FALSE(Run(LevelScreen).stopped);
  ASSERT_EQ(test::NowMs(), 600u);
  ASSERT_EQ(Level, 5);
  // The clock runs on from the level screen, so the game's events are placed relative to this
  // moment, 600 ms.
  const uint64_t start = test::NowMs();
  // Ten moves right at 78 ms, then up to the first food at (157, 77); it scores on step 23.
  headless::Press(start + 10 * 78, {key::kUp}, 30);
  headless::CallAt(start + 23 * 78 - 1, [] { EXPECT_EQ(Score, 5); });
  // The game would go on after the food, so the run is cut off at 600 + 23 * 78 = 2394 ms; the
  // callback has looked at the score 1 ms earlier.
  headless::EndAt(start + 23 * 78);
  Run(PlayGame);
  EXPECT_EQ(Score, 5);
}

}  // namespace
