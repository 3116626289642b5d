// What follows a death: a new record to the top score screen, anything else to Game Over.
#pragma once

void EndGame();
