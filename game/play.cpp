// Game play. The screen is the game's state: a move kills when the new head cell's top-left pixel is
// ink, and a food cell is free when the second pixel of its top row is LCD green. There is no grid.
#include "game/play.h"

#include "assets/images.h"
#include "game/end.h"
#include "game/game_state.h"
#include "game/keys.h"
#include "platform/machine.h"
#include "screen/draw.h"
#include "screen/image.h"
#include "shell/settings.h"
#include "sound/effects.h"

namespace {

inline uint8_t Pixel(int16_t x, int16_t y) { return FrameBuffer[kScreenWidth * y + x]; }

constexpr int16_t kFoodColumns = 44, kFoodRows = 23;

bool FoodCellFree(int16_t col, int16_t row) { return Pixel(FoodColumnX[col] + 1, FoodRowY[row]) == ColorLcd; }

// The random search for a free cell would never end on a full field.
bool AnyFoodCellFree() {
  for (int16_t row = 1; row <= kFoodRows; row++)
    for (int16_t col = 1; col <= kFoodColumns; col++)
      if (FoodCellFree(col, row)) return true;
  return false;
}

void Reset() {
  GrowPending = 0;
  Score = 0;
  for (int16_t i = 13; i >= 0; i--) {
    SnakeX[i + 1] = static_cast<int16_t>(117 - 4 * i);
    SnakeY[i + 1] = 125;
  }
  for (int16_t i = 1; i <= kFoodColumns; i++) FoodColumnX[i] = static_cast<int16_t>(4 * i + 69);
  for (int16_t i = 1; i <= kFoodRows; i++) FoodRowY[i] = static_cast<int16_t>(4 * i + 33);
  SnakeState = "Alive";
  SnakeLength = StartSnakeLength;
  Direction = "Right";
  FoodState = "Alive";
  FoodCol = 22;
  FoodRow = 11;
  ShowImage(0, 0, FieldImage, FrameBuffer, 1);
  DrawFoodMark(FoodColumnX[22], FoodRowY[11], ColorInk);
}

void Move() {
  if (Direction == "Up")
    MoveUp();
  else if (Direction == "Down")
    MoveDown();
  else if (Direction == "Left")
    MoveLeft();
  else if (Direction == "Right")
    MoveRight();
}

}  // namespace

void ShiftBody() {
  for (int16_t i = SnakeLength; i >= 2; i--) {
    SnakeX[i] = SnakeX[i - 1];
    SnakeY[i] = SnakeY[i - 1];
  }
}

// Only ink kills: the LCD, the border's 77 and 6 and the starting body's 9 all pass.
void CheckHeadPixel() {
  if (Pixel(SnakeX[1], SnakeY[1]) == ColorInk) SnakeState = "Dead";
}

void MoveRight() {
  ShiftBody();
  SnakeX[1] += 4;
  CheckHeadPixel();
  if (SnakeX[1] > 245) SnakeState = "Dead";
}

void MoveLeft() {
  ShiftBody();
  SnakeX[1] -= 4;
  CheckHeadPixel();
  if (SnakeX[1] < 69) SnakeState = "Dead";
}

void MoveUp() {
  ShiftBody();
  SnakeY[1] -= 4;
  CheckHeadPixel();
  if (SnakeY[1] < 33) SnakeState = "Dead";
}

void MoveDown() {
  ShiftBody();
  SnakeY[1] += 4;
  CheckHeadPixel();
  if (SnakeY[1] > 125) SnakeState = "Dead";
}

void PlaceFood() {
  if (FoodState != "Dead") return;
  // A snake that fills the field has nowhere left to grow: the game ends as if it had died.
  if (!AnyFoodCellFree()) {
    SnakeState = "Dead";
    return;
  }
  FoodState = "Alive";
  do {
    FoodCol = static_cast<int16_t>(1 + RandomBelow(kFoodColumns));
    FoodRow = static_cast<int16_t>(1 + RandomBelow(kFoodRows));
  } while (!FoodCellFree(FoodCol, FoodRow));
  DrawFoodMark(FoodColumnX[FoodCol], FoodRowY[FoodRow], ColorInk);
}

void CheckFood() {
  if (SnakeX[1] != FoodColumnX[FoodCol] || SnakeY[1] != FoodRowY[FoodRow]) return;
  Score = static_cast<int16_t>(Score + Level);
  FoodState = "Dead";
  SnakeLength = static_cast<int16_t>(SnakeLength + 2);
  GrowPending = 2;
  if (SoundOn) EatBeep();
}

void PlayGame() {
  Reset();
  do {
    if (KeyAvailable()) GameKey();
    PlaceFood();
    CheckFood();
    if (SnakeState != "Dead") {
      Move();
      // The wait follows a fatal move too; the new head is drawn only after it.
      WaitMs(static_cast<uint16_t>(StepDelay));
    }
    if (SnakeState != "Dead") {
      DrawBlock(SnakeX[1], SnakeY[1], ColorInk);
      if (GrowPending == 0)
        DrawBlock(SnakeX[SnakeLength], SnakeY[SnakeLength], ColorLcd);
      else
        GrowPending--;
    }
  } while (SnakeState != "Dead");
  EndGame();
}
