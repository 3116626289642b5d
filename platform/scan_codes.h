// The scan codes (set 1) the program tests, as the high byte of ReadKeyScan's word and as
// LastScanCode's make code. The machine's key names for the hosts are built from the same numbers.
#pragma once
#include <cstdint>

inline constexpr uint8_t kScanEsc = 0x01, kScanEnter = 0x1C;
inline constexpr uint8_t kScanUp = 0x48, kScanDown = 0x50, kScanLeft = 0x4B, kScanRight = 0x4D;
