// The main menu, the program's main loop: New Game, Top Score, Level, Shut Down, Sound.
#pragma once

void MainMenu();
void MenuKey();
void HighlightItem();
void UnhighlightItem();
void ToggleSound();
