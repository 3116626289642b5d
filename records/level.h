// The level screen: the speed from 1 to 9 as nine rising bars.
#pragma once

void LevelScreen();
void LevelKey();
