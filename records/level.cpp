// The level screen. Only the fill areas of the bars are ever painted, so a bar erased to LCD green
// keeps the outline the picture draws around it.
#include "records/level.h"

#include "assets/images.h"
#include "platform/machine.h"
#include "platform/scan_codes.h"
#include "records/records_state.h"
#include "screen/draw.h"
#include "screen/image.h"
#include "shell/settings.h"

namespace {

// Bar L: L + 4 segments at x 12L + 96, from row 94 - 4L down in steps of 4, all ending on row 109.
void PaintBar(int16_t bar, uint8_t color) {
  for (int16_t i = 0; i <= bar + 3; i++)
    DrawBarSegment(static_cast<int16_t>(12 * bar + 96), static_cast<int16_t>(94 + 4 * i - 4 * bar), color);
}

}  // namespace

void LevelKey() {
  const uint8_t scan = static_cast<uint8_t>(ReadKeyScan() >> 8);
  if (scan == kScanUp && Level < 9) {
    Level++;
    LevelChanged = true;
    StepDelay -= 6;
  }
  if (scan == kScanDown && Level > 1) {
    Level--;
    LevelChanged = true;
    StepDelay += 6;
  }
  if (LastScanCode() == kScanEsc || LastScanCode() == kScanEnter) LevelDone = true;
}

void LevelScreen() {
  LevelDone = false;
  ShowImage(0, 0, LevelImage, FrameBuffer, 1);
  PaintBar(Level, ColorInk);
  for (int16_t bar = static_cast<int16_t>(Level + 1); bar <= 9; bar++) PaintBar(bar, ColorLcd);
  do {
    const int16_t oldLevel = Level;
    LevelChanged = false;
    if (KeyAvailable()) LevelKey();
    if (LevelChanged) {
      if (oldLevel > Level) PaintBar(oldLevel, ColorLcd);
      PaintBar(Level, ColorInk);
    }
  } while (!LevelDone);
}
