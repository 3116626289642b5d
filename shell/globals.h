// Every global variable of the program, in one place: the settings, the game, the pause, the level
// screen and the top score. All start as zero, false or empty text (StartPlatform).
#pragma once
#include <cstdint>

#include "platform/machine.h"
#include "platform/short_string.h"

// Settings, owned by the main menu; only the level screen changes Level and StepDelay.
extern int16_t MenuCursor;      // 0, 3, 6, 9 or 12: three per item, top to bottom
extern int16_t PrevMenuCursor;  // MenuCursor before its last change by a key
extern bool MenuChosen;
extern bool SoundOn;
extern int16_t Level;           // 1 to 9, also the points per food
extern int16_t StepDelay;       // ms after each move: 108 - 6 * Level

// The game. Arrays are indexed from 1, as the game counts cells; index 0 is never used.
inline constexpr int kSnakeCells = 5000;
extern int16_t SnakeX[kSnakeCells + 1];
extern int16_t SnakeY[kSnakeCells + 1];
extern int16_t SnakeLength;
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

// The level screen.
extern bool LevelDone;
extern bool LevelChanged;

// The best score and its file.
extern int32_t TopScore;
extern DosFile TopScoreFile;
