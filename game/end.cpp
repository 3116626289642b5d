// EndGame: the fanfare and the top score screen on a record, else the buzz and the Game Over screen
// with the score until Enter or Esc.
#include "game/end.h"

#include <cstdio>

#include "assets/images.h"
#include "game/game_state.h"
#include "platform/machine.h"
#include "records/records_state.h"
#include "records/top_score.h"
#include "screen/draw.h"
#include "screen/image.h"
#include "shell/settings.h"
#include "sound/effects.h"

void EndGame() {
  LoadTopScore();
  if (int32_t{Score} > TopScore) {
    if (SoundOn) RecordFanfare();
    ShowTopScore();
    return;
  }
  if (SoundOn) LoseBuzz();
  // No palette: the field's, which is the same, stays in force.
  ShowImage(0, 0, GameOverImage, FrameBuffer, 0);
  char digits[8];
  std::snprintf(digits, sizeof digits, "%d", Score);
  DrawText(digits, 7, 9, ColorInk);
  WaitForEnterOrEsc();
}
