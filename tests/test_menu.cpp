// The main menu: the bar's moves and wrap-around, Enter and Esc by the keyboard's last byte, the
// sound item, and the settings it gives the run.
#include "assets/images.h"
#include "screen/draw.h"
#include "screen/image.h"
#include "shell/menu.h"
#include "shell/settings.h"
#include "support.h"

namespace {

using test::Pixel;
namespace key = pc::key;

// Tops are 21 rows apart (31 + 21 * item), so the bars touch without overlapping: item 0 ends at
// row 51 and item 1 starts at 52.
constexpr int kBarTop[5] = {31, 52, 73, 94, 115};

class Menu : public test::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    SetVideoMode(0x13);
  }
  // A bar is shown when its background is ink: its top-left corner is never a label pixel.
  static bool Highlighted(int item) { return Pixel(110, kBarTop[item]) == ColorInk; }
  // Gives -1 when no bar is inverted and -2 when more than one is. Once set, -2 stays, so a bar
  // left behind by a move never passes as a valid item.
  static int HighlightedItem() {
    int found = -1;
    for (int i = 0; i < 5; i++)
      if (Highlighted(i)) found = found == -1 ? i : -2;
    return found;
  }
};

TEST_F(Menu, StartsOnNewGameAtLevel9WithSoundOn) {
  headless::CallAt(1, [] {
    EXPECT_EQ(HighlightedItem(), 0);
    EXPECT_EQ(Level, 9);
    EXPECT_EQ(StepDelay, 54);
    EXPECT_TRUE(SoundOn);
    for (int y = 30; y <= 41; y++)
      for (int x = 70; x <= 79; x++) EXPECT_EQ(Pixel(x, y), ColorLcd);
  });
  EXPECT_TRUE(Run(MainMenu).stopped);
}

TEST_F(Menu, UpAndDownWrapAroundAndOtherKeysChangeNothing) {
  // Each item is the expected place after that key, counted on from the step before. Up from 0
  // wraps to 4 and Down from 4 wraps to 0, while 0x1E and Space leave it at 1.
  const struct {
    pc::PcKey k;
    int item;
  } steps[] = {{key::kUp, 4},   {key::kDown, 0}, {key::kKeypad2, 1}, {0x1E, 1},      {key::kSpace, 1},
               {key::kDown, 2}, {key::kDown, 3}, {key::kDown, 4},    {key::kDown, 0}};
  uint64_t t = 100;
  for (const auto& s : steps) {
    headless::Press(t, {s.k});
    const int item = s.item;
    headless::CallAt(t + 60, [item] {
      // The cursor moves in threes, so item 4 is cursor 12.
      EXPECT_EQ(MenuCursor, 3 * item);
      EXPECT_EQ(HighlightedItem(), item);
    });
    t += 100;
  }
  EXPECT_TRUE(Run(MainMenu).stopped);
}

TEST_F(Menu, UnhighlightedLabelStaysInkUntilTheMenuIsDrawnAgain) {
  // Measured while New Game is inverted, when its label shows in the LCD colour. The same number
  // of ink pixels must remain once the bar has moved off.
  int label6 = 0;
  headless::CallAt(1, [&] {
    for (int y = 31; y <= 51; y++)
      for (int x = 110; x <= 221; x++) label6 += Pixel(x, y) == ColorLcd;  // the label, inverted
  });
  headless::Press(100, {key::kDown});
  headless::CallAt(200, [&] {
    int ink = 0, lcd = 0;
    for (int y = 31; y <= 51; y++)
      for (int x = 110; x <= 221; x++) {
        ink += Pixel(x, y) == ColorInk;
        lcd += Pixel(x, y) == ColorLcd;
      }
    EXPECT_EQ(ink, label6) << "the label came back in index 0";
    // Together the two counts fill the whole 112 by 21 bar, so no pixel kept the label's first
    // index.
    EXPECT_EQ(ink + lcd, 112 * 21);
  });
  EXPECT_TRUE(Run(MainMenu).stopped);
  EXPECT_GT(label6, 0);
}

TEST_F(Menu, EscGoesToShutDownAndEscOrEnterThereLeaves) {
  for (pc::PcKey second : {key::kEsc, key::kEnter}) {
    // Each pass needs a fresh machine whose clock starts again, because both expect to leave at
    // 400 ms.
    headless::Start();
    StartPlatform();
    SetVideoMode(0x13);
    headless::Press(100, {key::kDown});
    headless::Press(200, {key::kEsc});
    headless::CallAt(260, [] {
      EXPECT_EQ(MenuCursor, 9);
      EXPECT_EQ(HighlightedItem(), 3);
    });
    headless::Press(400, {second});
    headless::Outcome outcome = Run(MainMenu);
    EXPECT_FALSE(outcome.stopped) << "the menu returned";
    EXPECT_EQ(test::NowMs(), 400u);
  }
}

TEST_F(Menu, EnterOrEscAlreadyReleasedWhenTakenDoesNothing) {
  ShowImage(0, 0, MenuImage, FrameBuffer, 1);
  for (pc::PcKey k : {key::kEnter, key::kEsc}) {
    MenuCursor = 3;
    // The key is held 25 ms and the wait lasts 100, so its release has already arrived when
    // MenuKey runs.
    headless::Press(test::NowMs(), {k}, 25);
    WaitMs(100);
    MenuChosen = false;
    MenuKey();
    EXPECT_FALSE(MenuChosen);
    EXPECT_EQ(MenuCursor, 3);
  }
}

TEST_F(Menu, SoundItemShowsAndClearsTheSoundOffIcon) {
  headless::Press(100, {key::kUp});
  headless::Press(200, {key::kEnter});
  headless::CallAt(300, [] {
    EXPECT_FALSE(SoundOn);
    EXPECT_EQ(Pixel(76, 30), 9) << "the note's flag";
    EXPECT_EQ(Pixel(73, 39), 0);
    EXPECT_EQ(HighlightedItem(), 4) << "the bar is drawn again on the fresh menu";
  });
  headless::Press(400, {key::kEnter});
  headless::CallAt(500, [] {
    EXPECT_TRUE(SoundOn);
    for (int y = 30; y <= 41; y++)
      for (int x = 70; x <= 79; x++) EXPECT_EQ(Pixel(x, y), ColorLcd);
  });
  EXPECT_TRUE(Run(MainMenu).stopped);
}

TEST_F(Menu, AHalfHeldByReadKeyCharMakesTheMenuWaitForARealKey) {
  headless::Press(0, {key::kUp});
  EXPECT_EQ(ReadKeyChar(), 0);
  headless::Press(500, {key::kDown});
  // Had the held half of Up counted, the bar would have wrapped to item 4 and Down would have
  // brought it back to cursor 0, not 3.
  headless::CallAt(520, [] { EXPECT_EQ(MenuCursor, 3) << "Down, taken while the half was still held"; });
  headless::CallAt(600, [] { EXPECT_TRUE(pc::machine.halfHeld); });
  headless::EndAt(700);
  Run(MainMenu);
}

}  // namespace
