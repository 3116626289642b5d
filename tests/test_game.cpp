// Whole games on the headless host: moves, deaths, eating, steering, the pause and the end screen,
// checked on the screen's pixels and the game's state at exact machine times.
#include <array>

#include "game/end.h"
#include "game/game_state.h"
#include "game/keys.h"
#include "game/play.h"
#include "screen/draw.h"
#include "shell/settings.h"
#include "support.h"

namespace {

using test::Pixel;
namespace key = pc::key;

constexpr uint64_t kStepMs = 54;

class Game : public test::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    SetVideoMode(0x13);
    Level = 9;
    StepDelay = 54;
  }
  // Runs fn during the wait of step n: after that step's move, before its head is drawn.
  void DuringStep(uint64_t n, std::function<void()> fn) { headless::CallAt(n * kStepMs - 1, std::move(fn)); }
  // A key pressed so that GameKey of step n takes it while it is still down.
  void KeyForStep(uint64_t n, pc::PcKey k, uint64_t holdMs = 30) {
    headless::Press((n - 1) * kStepMs, {k}, holdMs);
  }

  static bool InkCell(int x, int y) {
    for (int dy = 0; dy < 4; dy++)
      for (int dx = 0; dx < 4; dx++)
        if (Pixel(x + dx, y + dy) != ColorInk) return false;
    return true;
  }
  static int InkCells() {
    int n = 0;
    for (int y = 33; y <= 125; y += 4)
      for (int x = 69; x <= 245; x += 4) n += InkCell(x, y);
    return n;
  }
  static std::array<uint8_t, 960> Strip() {
    std::array<uint8_t, 960> s;
    for (int y = 71; y <= 78; y++)
      for (int x = 97; x <= 216; x++) s[static_cast<size_t>(120 * (y - 71) + (x - 97))] = Pixel(x, y);
    return s;
  }
};

TEST_F(Game, WithoutKeysTheSnakeDiesOnItsThirtyThirdMoveAtX249) {
  headless::Outcome outcome = Run(PlayGame);
  EXPECT_TRUE(outcome.stopped) << "the Game Over screen waits for a key";
  EXPECT_EQ(SnakeX[1], 249);
  EXPECT_EQ(SnakeY[1], 125);
  EXPECT_EQ(Score, 0);
  EXPECT_EQ(test::NowMs(), 33 * kStepMs) << "33 steps, the fatal one's wait included";
}

TEST_F(Game, FirstFoodStandsAt157And77AndTheFieldIsDrawn) {
  DuringStep(1, [] {
    EXPECT_EQ(Pixel(158, 77), ColorInk);
    EXPECT_EQ(Pixel(157, 78), ColorInk);
    EXPECT_EQ(Pixel(159, 78), ColorInk);
    EXPECT_EQ(Pixel(158, 79), ColorInk);
    EXPECT_EQ(Pixel(158, 78), ColorLcd);
    EXPECT_EQ(Pixel(69, 125), 9) << "the starting body of the field picture";
    EXPECT_EQ(pc::machine.dac[187][1], 43) << "the field's palette is loaded";
  });
  headless::EndAt(60);
  Run(PlayGame);
}

TEST_F(Game, DownFirstLeavesTheFieldAtY129) {
  KeyForStep(1, key::kDown);
  Run(PlayGame);
  EXPECT_EQ(SnakeY[1], 129);
  EXPECT_EQ(test::NowMs(), kStepMs);
}

TEST_F(Game, CrossingTheStartingBodyDoesNotKillAndLeavesAGap) {
  KeyForStep(1, key::kUp);
  KeyForStep(2, key::kLeft);
  KeyForStep(3, key::kDown);
  KeyForStep(4, key::kRight);
  DuringStep(3, [] {
    EXPECT_EQ(SnakeX[1], 113);
    EXPECT_EQ(SnakeY[1], 125);
    EXPECT_TRUE(SnakeState == "Alive");
  });
  DuringStep(13, [] {
    // Step 12's tail erase took the old copy of (113, 125); the newer copy is still body.
    EXPECT_EQ(SnakeX[11], 113);
    EXPECT_EQ(SnakeY[11], 125);
    EXPECT_EQ(Pixel(113, 125), ColorLcd);
    EXPECT_TRUE(SnakeState == "Alive");
  });
  headless::EndAt(13 * kStepMs);
  Run(PlayGame);
}

TEST_F(Game, EatingScoresGrowsOnTheNextTwoStepsAndPlacesTheNextFood) {
  KeyForStep(11, key::kUp);  // after ten moves right the head is at x 157
  DuringStep(22, [] {
    EXPECT_EQ(SnakeX[1], 157);
    EXPECT_EQ(SnakeY[1], 77);
    EXPECT_EQ(Score, 0);
  });
  DuringStep(23, [] {
    EXPECT_EQ(Score, 9);
    EXPECT_EQ(SnakeLength, 16);
    EXPECT_EQ(GrowPending, 2);
    EXPECT_TRUE(FoodState == "Dead");
    EXPECT_EQ(InkCells(), 13);
  });
  DuringStep(24, [] {
    EXPECT_EQ(GrowPending, 1);
    EXPECT_EQ(InkCells(), 14) << "one cell longer after step 23";
    EXPECT_TRUE(FoodState == "Alive");
    const int x = FoodColumnX[FoodCol], y = FoodRowY[FoodRow];
    EXPECT_NE(x, 69);
    EXPECT_NE(y, 33);
    EXPECT_EQ(Pixel(x + 1, y), ColorInk) << "the next food is drawn";
  });
  DuringStep(25, [] { EXPECT_EQ(InkCells(), 15); });
  DuringStep(26, [] { EXPECT_EQ(InkCells(), 15) << "the tail is erased again"; });
  headless::EndAt(26 * kStepMs);
  Run(PlayGame);
}

TEST_F(Game, EscRightAfterReachingTheFoodStillScoresWithItsBeep) {
  SoundOn = true;
  KeyForStep(11, key::kUp);
  KeyForStep(23, key::kEsc);
  headless::Outcome outcome = Run(PlayGame);
  EXPECT_TRUE(outcome.stopped);
  EXPECT_EQ(Score, 9);
  EXPECT_EQ(SnakeY[1], 77) << "no move after Esc";
  ASSERT_FALSE(headless::SpeakerLog().empty());
  EXPECT_EQ(headless::SpeakerLog()[0].divisor, pc::kTimerHz / 5000);
  EXPECT_EQ(headless::SpeakerLog()[0].timeUs, 22 * kStepMs * 1000);
}

TEST_F(Game, ReversingIsIgnoredAndTwoQuickKeysAreTakenInTwoSteps) {
  KeyForStep(1, key::kLeft);
  headless::Press(kStepMs + 10, {key::kUp}, 5);
  headless::Press(kStepMs + 20, {key::kLeft}, 5);
  DuringStep(1, [] { EXPECT_EQ(SnakeX[1], 121) << "Left while moving right is ignored"; });
  DuringStep(2, [] { EXPECT_EQ(SnakeX[1], 125) << "both keys came during this step's wait"; });
  DuringStep(3, [] {
    EXPECT_EQ(SnakeX[1], 125);
    EXPECT_EQ(SnakeY[1], 121) << "one move up";
  });
  DuringStep(4, [] {
    EXPECT_EQ(SnakeX[1], 121);
    EXPECT_EQ(SnakeY[1], 121) << "then left";
  });
  headless::EndAt(4 * kStepMs);
  Run(PlayGame);
}

TEST_F(Game, PauseBlinksEvery200MsAndRestoresTheField) {
  std::array<uint8_t, 960> before{};
  KeyForStep(11, key::kEnter, 100);
  headless::CallAt(10 * kStepMs - 1, [&] { before = Strip(); });
  headless::Press(1000, {key::kRight});
  const uint64_t start = 10 * kStepMs;
  for (uint64_t t : {start + 100, start + 500})
    headless::CallAt(t, [&] { EXPECT_NE(Strip(), before) << "shown"; });
  for (uint64_t t : {start + 300, start + 700})
    headless::CallAt(t, [&] { EXPECT_EQ(Strip(), before) << "hidden"; });
  headless::CallAt(start + 100, [] { EXPECT_EQ(SnakeX[1], 157) << "no move while paused"; });
  // Two blinks: the key at 1000 ms is seen at the end of the second, then step 11 moves.
  headless::CallAt(start + 800 + 1, [&] {
    EXPECT_EQ(SnakeX[1], 161);
    EXPECT_EQ(Strip(), before);
  });
  headless::EndAt(start + 900);
  Run(PlayGame);
}

TEST_F(Game, HeldEnterRepeatsSoEveryStepPausesAgainForOneBlink) {
  KeyForStep(11, key::kEnter, 3000);
  // The first pause waits two blinks for the first repeat (at 1040 ms); from then on each step takes a
  // repeated Enter and pauses one blink, 400 ms, before its move and wait.
  const struct {
    uint64_t ms;
    int16_t x;
  } moves[] = {{1394, 161}, {1848, 165}, {2302, 169}, {2756, 173}};
  for (const auto& m : moves) headless::CallAt(m.ms - 1, [m] { EXPECT_EQ(SnakeX[1], m.x) << m.ms; });
  headless::EndAt(2800);
  Run(PlayGame);
}

TEST_F(Game, EscStillDownWhenThePauseEndsEndsTheGameAndTheGameOverScreen) {
  KeyForStep(11, key::kEnter, 100);
  headless::Press(1000, {key::kEsc}, 1000);
  // The pause ends after its second blink at 1340 ms; the Esc test of the same call sees Esc down, and
  // the Esc left in the buffer ends the Game Over screen as soon as its wait begins.
  headless::Outcome outcome = Run(PlayGame);
  EXPECT_FALSE(outcome.stopped);
  EXPECT_EQ(test::NowMs(), 1340u);
  EXPECT_EQ(SnakeX[1], 157) << "no move after the pause";
}

TEST_F(Game, AHalfLeftByTheGameOverScreenMakesTheNextGameStepOnlyPerKey) {
  SoundOn = true;
  Score = 0;
  // During the buzz: Up typed, then Enter held. The screen takes Up's first half while Enter is down.
  headless::Press(10, {key::kUp}, 20);
  headless::Press(50, {key::kEnter}, 250);
  ASSERT_FALSE(Run(EndGame).stopped);
  ASSERT_TRUE(pc::machine.halfHeld);
  ASSERT_EQ(test::NowMs(), 120u);
  SoundOn = false;
  // The first step takes Enter's word with Enter still down and pauses for one blink: the half makes
  // a key look available at once. It moves, and from then on each step waits for a key of its own.
  headless::Press(1000, {0x1E});
  headless::Press(2000, {0x1E});
  headless::CallAt(900, [] { EXPECT_EQ(SnakeX[1], 121) << "one move after the pause, then none"; });
  headless::CallAt(1500, [] { EXPECT_EQ(SnakeX[1], 125); });
  headless::CallAt(2500, [] { EXPECT_EQ(SnakeX[1], 129); });
  headless::EndAt(2600);
  Run(PlayGame);
}

TEST_F(Game, EnterAlreadyReleasedWhenTakenDoesNotPause) {
  headless::Press(10 * kStepMs - 40, {key::kEnter}, 25);
  DuringStep(11, [] { EXPECT_EQ(SnakeX[1], 161) << "step 11 moved at once"; });
  headless::EndAt(11 * kStepMs);
  Run(PlayGame);
}

TEST_F(Game, GameOverScreenWaitsForEnterOrEscStillDown) {
  SoundOn = true;  // the buzz gives time to type a key that is released before the wait takes it
  headless::Press(33 * kStepMs + 10, {key::kEnter}, 20);
  headless::Press(2500, {0x1E});  // 'a'
  headless::Press(3000, {key::kEsc});
  headless::Outcome outcome = Run(PlayGame);
  EXPECT_FALSE(outcome.stopped);
  EXPECT_EQ(test::NowMs(), 3000u) << "left only by the Esc that was down when taken";
  // "0" under "Your score:" at column 7, row 9.
  int ink = 0;
  for (int y = 79; y <= 86; y++)
    for (int x = 72; x <= 79; x++) ink += Pixel(x, y) == ColorInk;
  EXPECT_GT(ink, 0);
  EXPECT_EQ(Pixel(80, 82), ColorLcd) << "a single digit";
}

TEST_F(Game, AFieldWithoutAFreeFoodCellEndsTheGame) {
  std::fill(FrameBuffer, FrameBuffer + kFrameBufferSize, ColorInk);
  for (int i = 1; i <= 44; i++) FoodColumnX[i] = static_cast<int16_t>(4 * i + 69);
  for (int i = 1; i <= 23; i++) FoodRowY[i] = static_cast<int16_t>(4 * i + 33);
  SnakeState = "Alive";
  FoodState = "Dead";
  PlaceFood();
  EXPECT_TRUE(SnakeState == "Dead");
  // One free cell left: it is found, whatever the random draws.
  FrameBuffer[kScreenWidth * FoodRowY[23] + FoodColumnX[44] + 1] = ColorLcd;
  SnakeState = "Alive";
  PlaceFood();
  EXPECT_TRUE(SnakeState == "Alive");
  EXPECT_EQ(FoodCol, 44);
  EXPECT_EQ(FoodRow, 23);
}

}  // namespace
