/*
 * Holds the one shared copy of a game's state and zeroes it on request; PlayGame sets its own
 * starting values before the first step.
 */
#include "game/game_state.h"

#include <cstring>

int16_t SnakeX[kSnakeCells + 1];
int16_t SnakeY[kSnakeCells + 1];
int16_t SnakeLength;
int16_t GrowPending;
int16_t Score;
int16_t FoodCol;
int16_t FoodRow;
// Play fills only 1 to 44 here and 1 to 23 in FoodRowY: column 22 gives x = 4 * 22 + 69 = 157.
int16_t FoodColumnX[75 + 1];
int16_t FoodRowY[75 + 1];
ShortString Direction;
ShortString SnakeState;
ShortString FoodState;

uint16_t PauseStrip[1000 + 1];

void ResetGameState() {
  std::memset(SnakeX, 0, sizeof SnakeX);
  std::memset(SnakeY, 0, sizeof SnakeY);
  SnakeLength = GrowPending = Score = FoodCol = FoodRow = 0;
  std::memset(FoodColumnX, 0, sizeof FoodColumnX);
  std::memset(FoodRowY, 0, sizeof FoodRowY);
  Direction = SnakeState = FoodState = ShortString();
  std::memset(PauseStrip, 0, sizeof PauseStrip);
}
