// RunProgram: graphics mode, the main menu for the whole run, then the closing text screen.
#include "shell/program.h"

#include "game/game_state.h"
#include "platform/machine.h"
#include "records/records_state.h"
#include "shell/menu.h"
#include "shell/settings.h"

void RunProgram() {
  StartPlatform();
  SetVideoMode(0x13);
  ConsoleUseBios();
  SeedRandom();
  MainMenu();
  SetVideoMode(0x03);
  ConsoleSetAttr(0x07);
  ConsoleClear();
  ConsoleSetAttr(0x4F);
  ConsoleClearToEol();
  // The title on the red row. The cursor is placed even when the write is suppressed by a pending
  // error, so that error's message stands here instead.
  ConsoleGoto(35, 1);
  ConsoleWrite(kProgramTitle);
  ConsoleWriteLine();
  ConsoleWriteLine();
  CheckIo();
  ConsoleSetAttr(0x0F);
  SayFarewell();
  Terminate(0);
}

void SayFarewell() {
  // Seeded again at this moment: the farewell depends only on the time of day.
  SeedRandom();
  const int entry = 1 + RandomBelow(kFarewellCount);
  ConsoleWrite(FarewellTable[entry - 1]);
  ConsoleWriteLine();
  CheckIo();
}

// Each owner resets its own globals; a global added to one of them is reset there.
void ResetProgramGlobals() {
  ResetSettings();
  ResetGameState();
  ResetRecordsState();
}
