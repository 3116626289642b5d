// One game: the snake, the food and the score, from the reset to the snake's death.
#pragma once

void PlayGame();
void ShiftBody();
void CheckHeadPixel();
void MoveUp();
void MoveDown();
void MoveLeft();
void MoveRight();
void PlaceFood();
void CheckFood();
