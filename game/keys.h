// The keys of a game: steering, the pause with its blinking message, and Esc.
#pragma once

void GameKey();
void SavePauseStrip();
void RestorePauseStrip();
