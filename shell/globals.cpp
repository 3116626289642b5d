// The program's globals and their reset to zero, false and empty text.
#include "shell/globals.h"

#include <cstring>

int16_t MenuCursor;
int16_t PrevMenuCursor;
bool MenuChosen;
bool SoundOn;
int16_t Level;
int16_t StepDelay;

int16_t SnakeX[kSnakeCells + 1];
int16_t SnakeY[kSnakeCells + 1];
int16_t SnakeLength;
int16_t GrowPending;
int16_t Score;
int16_t FoodCol;
int16_t FoodRow;
int16_t FoodColumnX[75 + 1];
int16_t FoodRowY[75 + 1];
ShortString Direction;
ShortString SnakeState;
ShortString FoodState;

uint16_t PauseStrip[1000 + 1];

bool LevelDone;
bool LevelChanged;

int32_t TopScore;
DosFile TopScoreFile;

// Called by StartPlatform. A global added above must be added here too.
void ResetProgramGlobals() {
  MenuCursor = PrevMenuCursor = 0;
  MenuChosen = SoundOn = false;
  Level = StepDelay = 0;
  std::memset(SnakeX, 0, sizeof SnakeX);
  std::memset(SnakeY, 0, sizeof SnakeY);
  SnakeLength = GrowPending = Score = FoodCol = FoodRow = 0;
  std::memset(FoodColumnX, 0, sizeof FoodColumnX);
  std::memset(FoodRowY, 0, sizeof FoodRowY);
  Direction = SnakeState = FoodState = ShortString();
  std::memset(PauseStrip, 0, sizeof PauseStrip);
  LevelDone = LevelChanged = false;
  TopScore = 0;
  TopScoreFile = DosFile{};
}
