// The game's state: the snake, the food, the score and the pause.
#pragma once
#include <cstdint>

#include "platform/short_string.h"

// Arrays are indexed from 1, as the game counts cells; index 0 is never used.
inline constexpr int kSnakeCells = 5000;
extern int16_t SnakeX[kSnakeCells + 1];
extern int16_t SnakeY[kSnakeCells + 1];
extern int16_t SnakeLength;
inline constexpr int16_t StartSnakeLength = 14;  // each food eaten adds two
extern int16_t GrowPending;
extern int16_t Score;
extern int16_t FoodCol;
extern int16_t FoodRow;
extern int16_t FoodColumnX[75 + 1];
extern int16_t FoodRowY[75 + 1];
extern ShortString Direction;   // "Up", "Down", "Left" or "Right"
extern ShortString SnakeState;  // "Alive" or "Dead"
extern ShortString FoodState;   // "Alive" or "Dead"

// The pause: the 120 x 8 pixels under "Mamma Calling", slots 1 to 960 of 1000.
extern uint16_t PauseStrip[1000 + 1];

void ResetGameState();
