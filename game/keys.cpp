// GameKey takes one key per step. Steering goes by the key taken from the buffer; the pause and Esc
// go by the keyboard's last byte at the moment of each test, so they need the key still down.
#include "game/keys.h"

#include "game/game_state.h"
#include "platform/machine.h"
#include "platform/scan_codes.h"
#include "screen/draw.h"

namespace {

constexpr char kPauseMessage[] = "Mamma Calling";

// The strip under the message: x 97-216, y 71-78, slot 120 * (y - 71) + (x - 96).
constexpr int kStripLeft = 97, kStripRight = 216, kStripTop = 71, kStripBottom = 78;

void Pause() {
  SavePauseStrip();
  do {
    DrawText(kPauseMessage, 12, 8, ColorInk);
    WaitMs(200);
    DrawText(kPauseMessage, 12, 8, ColorLcd);
    RestorePauseStrip();
    WaitMs(200);
  } while (!KeyAvailable());
  // The key that ended the pause stays in the buffer for the next step.
}

}  // namespace

void SavePauseStrip() {
  for (int y = kStripTop; y <= kStripBottom; y++)
    for (int x = kStripLeft; x <= kStripRight; x++)
      PauseStrip[120 * (y - 71) + (x - 96)] = FrameBuffer[kScreenWidth * y + x];
}

void RestorePauseStrip() {
  for (int y = kStripTop; y <= kStripBottom; y++)
    for (int x = kStripLeft; x <= kStripRight; x++)
      FrameBuffer[kScreenWidth * y + x] = static_cast<uint8_t>(PauseStrip[120 * (y - 71) + (x - 96)]);
}

void GameKey() {
  const uint8_t scan = static_cast<uint8_t>(ReadKeyScan() >> 8);
  // A key never turns the snake back onto its neck.
  if (scan == kScanDown && Direction != "Up") Direction = "Down";
  if (scan == kScanUp && Direction != "Down") Direction = "Up";
  if (scan == kScanLeft && Direction != "Right") Direction = "Left";
  if (scan == kScanRight && Direction != "Left") Direction = "Right";
  if (LastScanCode() == kScanEnter) Pause();
  if (LastScanCode() == kScanEsc) SnakeState = "Dead";
}
