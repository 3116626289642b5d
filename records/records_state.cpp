/*
 * Holds the record screens' state; a reset leaves TopScore at 0, not DefaultTopScore.
 */
#include "records/records_state.h"

bool LevelDone;
bool LevelChanged;

int32_t TopScore;
DosFile TopScoreFile;

void ResetRecordsState() {
  LevelDone = LevelChanged = false;
  TopScore = 0;
  TopScoreFile = DosFile{};
}
