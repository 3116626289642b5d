/*
 * Defines the menu's shared settings and puts them all back to zero or false.
 */
#include "shell/settings.h"

int16_t MenuCursor;
int16_t PrevMenuCursor;
bool MenuChosen;
bool SoundOn;
int16_t Level;
int16_t StepDelay;

void ResetSettings() {
  MenuCursor = PrevMenuCursor = 0;
  MenuChosen = SoundOn = false;
  Level = StepDelay = 0;
}
