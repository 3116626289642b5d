// The program's entry and exit: RunProgram, and SayFarewell with its table of palindromes.
#pragma once

inline constexpr int kFarewellCount = 54;
// Entry n (1 to 54) is FarewellTable[n - 1], in code page 437. Built from shell/farewells.txt.
extern const char* const FarewellTable[kFarewellCount];
// The program's title on the closing screen's red first row.
inline constexpr char kProgramTitle[] = "Korvo Snake";

[[noreturn]] void RunProgram();
void SayFarewell();
