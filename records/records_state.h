// The level screen's state and the best score with its file.
#pragma once
#include <cstdint>

#include "platform/machine.h"

extern bool LevelDone;
extern bool LevelChanged;

extern int32_t TopScore;
extern DosFile TopScoreFile;

void ResetRecordsState();
