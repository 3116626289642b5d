// The main menu: five items under an inverted bar, moved with Up and Down, chosen with Enter; Esc goes
// to "Shut Down", and Esc there leaves.
#include "shell/menu.h"

#include "assets/images.h"
#include "game/play.h"
#include "platform/machine.h"
#include "platform/scan_codes.h"
#include "records/level.h"
#include "records/top_score.h"
#include "screen/draw.h"
#include "screen/image.h"
#include "shell/settings.h"

namespace {

constexpr int16_t kNewGame = 0, kTopScore = 3, kLevel = 6, kShutDown = 9, kSound = 12;

// Bar of MenuCursor / 3: x 110-221, 21 rows each, touching.
constexpr int16_t kBarTop[5] = {31, 52, 73, 94, 115};

void ToggleItem(int16_t cursor) {
  if (cursor < 0 || cursor > 12 || cursor % 3 != 0) return;
  const int16_t top = kBarTop[cursor / 3];
  ToggleRect(110, top, 221, static_cast<int16_t>(top + 20));
}

void ShowSoundIcon() { ShowImage(70, 30, SoundOn ? BlankIcon : SoundOffIcon, FrameBuffer, 0); }

}  // namespace

void HighlightItem() { ToggleItem(MenuCursor); }

// Toggling is not its own inverse on the labels: they come back in index 0, not 6, until the
// menu picture is drawn again. Both are near black.
void UnhighlightItem() { ToggleItem(PrevMenuCursor); }

void ToggleSound() {
  SoundOn = !SoundOn;
  ShowSoundIcon();
}

void MenuKey() {
  const uint8_t scan = static_cast<uint8_t>(ReadKeyScan() >> 8);
  bool move = false;
  if (scan == kScanDown) {
    PrevMenuCursor = MenuCursor;
    MenuCursor += 3;
    move = true;
  }
  if (MenuCursor == 15) MenuCursor = kNewGame;
  if (scan == kScanUp) {
    PrevMenuCursor = MenuCursor;
    MenuCursor -= 3;
    move = true;
  }
  if (MenuCursor == -3) MenuCursor = kSound;
  // Enter and Esc count by the keyboard's last byte now, not by the key just taken.
  if (LastScanCode() == kScanEnter) MenuChosen = true;
  if (LastScanCode() == kScanEsc) {
    PrevMenuCursor = MenuCursor;
    if (MenuCursor == kShutDown)
      MenuChosen = true;
    else
      move = true;
    MenuCursor = kShutDown;
  }
  if (move) {
    UnhighlightItem();
    HighlightItem();
  }
}

void MainMenu() {
  ShowImage(0, 0, MenuImage, FrameBuffer, 1);
  MenuCursor = kNewGame;
  StepDelay = 54;
  Level = 9;
  HighlightItem();
  SoundOn = true;
  ShowImage(70, 30, BlankIcon, FrameBuffer, 1);
  for (;;) {
    MenuChosen = false;
    if (KeyAvailable()) MenuKey();
    if (!MenuChosen) continue;
    switch (MenuCursor) {
      case kNewGame:
        PlayGame();
        break;
      case kTopScore:
        ShowTopScore();
        break;
      case kLevel:
        LevelScreen();
        break;
      case kShutDown:
        return;
      case kSound:
        ToggleSound();
        break;
    }
    ShowImage(0, 0, MenuImage, FrameBuffer, 1);
    ShowSoundIcon();
    HighlightItem();
  }
}
