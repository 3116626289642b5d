// The main menu's settings. Only the level screen changes Level and StepDelay besides the menu.
#pragma once
#include <cstdint>

extern int16_t MenuCursor;      // 0, 3, 6, 9 or 12: three per item, top to bottom
extern int16_t PrevMenuCursor;  // MenuCursor before its last change by a key
extern bool MenuChosen;
extern bool SoundOn;
extern int16_t Level;      // 1 to 9, also the points per food
extern int16_t StepDelay;  // ms after each move: 108 - 6 * Level

void ResetSettings();
