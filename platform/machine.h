// The PC services the game code calls: video, keyboard, time, speaker, random numbers, console, files,
// program.
//
// This is the whole surface between the game and the machine it runs on. The game never sees a host
// (window, audio device, test script); see platform/README.md for how the services are provided.
#pragma once
#include <cstdint>

#include "platform/short_string.h"

// ---- Video -----------------------------------------------------------------------------------------
inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr int kFrameBufferSize = kScreenWidth * kScreenHeight;

// Mode 13h screen memory: one palette index per pixel, pixel (x, y) at 320 * y + x.
extern uint8_t FrameBuffer[kFrameBufferSize];

void SetVideoMode(uint8_t mode);                                   // 13h graphics or 3 text
void SetDacColor(uint8_t index, uint8_t r, uint8_t g, uint8_t b);  // 6-bit components
uint8_t RomGlyphRow(uint8_t code, uint8_t row);                    // 8x8 font; bit 7 is the left pixel

// ---- Keyboard (scan codes of set 1) ----------------------------------------------------------------
bool KeyAvailable();
uint16_t ReadKeyScan();  // waits; scan code << 8 | character
uint8_t ReadKeyChar();   // waits; an extended key gives 0 now and its scan code next time
uint8_t LastScanCode();  // the keyboard controller's last byte (port 60h)

// ---- Time, speaker, random numbers -----------------------------------------------------------------
void WaitMs(uint16_t ms);
void SpeakerOn(uint16_t hz);
void SpeakerOff();
void SeedRandom();
uint16_t RandomBelow(uint16_t n);

// ---- Text console ----------------------------------------------------------------------------------
void ConsoleSetAttr(uint8_t attr);
void ConsoleClear();
void ConsoleClearToEol();
void ConsoleGoto(int16_t col, int16_t row);  // 1-based
void ConsoleUseBios();
void ConsoleWrite(const ShortString& text);
void ConsoleWriteLine();

// ---- Files (untyped, 1-byte records) ---------------------------------------------------------------
// A DOS file variable. Zeroed, it is a file that is not open.
struct DosFile {
  bool open;
  int descriptor;
};

void FileOpenExisting(DosFile& file, const char* path);  // read and write
void FileCreate(DosFile& file, const char* path);        // new, or cut to 0 bytes
void FileRead(DosFile& file, void* buffer, uint16_t count);
void FileWrite(DosFile& file, const void* buffer, uint16_t count);
void FileClose(DosFile& file);
uint16_t TakeIoError();
// Ends the program with a run-time error message when an I/O error is pending. The message's
// address names the place of the check.
// The call site comes from the compiler builtins rather than std::source_location, which clang 14 cannot
// compile with this standard library.
void CheckIo(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE());

// ---- Program ---------------------------------------------------------------------------------------
// Provided by the program: zeroes its globals, as DOS loads a program with its data zeroed.
void ResetProgramGlobals();
void StartPlatform();
[[noreturn]] void Terminate(uint8_t code);
