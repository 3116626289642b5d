// The best score: its four-byte file "Top.dat" and the top score screen.
#pragma once
#include <cstdint>

inline constexpr int32_t DefaultTopScore = 99;
inline constexpr char kTopScorePath[] = "Top.dat";

void LoadTopScore();
void ResetTopScore();
void SaveTopScore();
void ShowTopScore();
void DisplayTopScore();
// Takes keys until one leaves Enter or Esc as the keyboard's last byte; the top score and Game Over
// screens both end so.
void WaitForEnterOrEsc();
