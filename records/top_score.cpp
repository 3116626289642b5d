// "Top.dat" holds the best score as four bytes, signed 32-bit little-endian, and nothing else. It is
// read afresh whenever the best score is needed and written at once when it changes.
#include "records/top_score.h"

#include <cstdio>

#include "assets/images.h"
#include "game/game_state.h"
#include "platform/machine.h"
#include "platform/scan_codes.h"
#include "records/records_state.h"
#include "screen/draw.h"
#include "screen/image.h"

void LoadTopScore() {
  FileOpenExisting(TopScoreFile, kTopScorePath);
  // Any failure to open, or an error left from before, counts as no file: start again from 99.
  if (TakeIoError() != 0) {
    if (TopScoreFile.open) FileClose(TopScoreFile);
    TakeIoError();
    ResetTopScore();
    return;
  }
  uint8_t bytes[4] = {};
  FileRead(TopScoreFile, bytes, 4);
  FileClose(TopScoreFile);
  // A file shorter than four bytes holds no score: it is unreadable, and rewritten with 99 at once
  // rather than leaving its error pending to end the program later.
  if (TakeIoError() != 0) {
    ResetTopScore();
    return;
  }
  TopScore =
      static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

void ResetTopScore() {
  TopScore = DefaultTopScore;
  SaveTopScore();
}

void SaveTopScore() {
  const uint32_t value = static_cast<uint32_t>(TopScore);
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  FileCreate(TopScoreFile, kTopScorePath);
  CheckIo();
  FileWrite(TopScoreFile, bytes, 4);
  CheckIo();
  FileClose(TopScoreFile);
  CheckIo();
}

void ShowTopScore() {
  LoadTopScore();
  if (int32_t{Score} > TopScore) {
    TopScore = Score;
    SaveTopScore();
  }
  ShowImage(0, 0, TopScoreImage, FrameBuffer, 1);
  DisplayTopScore();
}

void DisplayTopScore() {
  char digits[12];
  std::snprintf(digits, sizeof digits, "%d", static_cast<int>(TopScore));
  DrawText(digits, 7, 6, ColorInk);
  WaitMs(200);
  WaitForEnterOrEsc();
}

void WaitForEnterOrEsc() {
  // Keys typed before are taken one by one; each ends the wait only with Esc or Enter down.
  do ReadKeyChar();
  while (LastScanCode() != kScanEsc && LastScanCode() != kScanEnter);
}
