// The emulated PC's inner state and the doors the hosts use: key input, the clock, the screen to show.
//
// Game code never includes this file; it sees only platform/machine.h.
#pragma once
#include <cstdint>

#include "platform/scan_codes.h"

namespace pc {

inline constexpr uint64_t kNever = UINT64_MAX;
// The timer's input clock: a divisor d on channel 2 sounds the speaker at kTimerHz / d.
inline constexpr int kTimerHz = 1193181;

// A physical key: its set-1 make code, with kExtended for keys sent behind an E0h prefix.
using PcKey = uint16_t;
inline constexpr PcKey kExtended = 0xE000;
inline constexpr int kKeyCount = 512;
inline constexpr int KeyIndex(PcKey key) { return (key & 0xFF) | ((key & kExtended) ? 0x100 : 0); }

namespace key {
inline constexpr PcKey kEsc = kScanEsc, kEnter = kScanEnter, kLeftCtrl = 0x1D, kLeftShift = 0x2A,
                       kRightShift = 0x36, kLeftAlt = 0x38, kSpace = 0x39, kCapsLock = 0x3A, kNumLock = 0x45,
                       kScrollLock = 0x46, kC = 0x2E;
// The keypad's 8, 2, 4, 6 share their make codes with the cursor keys, which come behind E0h.
inline constexpr PcKey kKeypad8 = kScanUp, kKeypad2 = kScanDown, kKeypad4 = kScanLeft, kKeypad6 = kScanRight;
inline constexpr PcKey kUp = kExtended | kScanUp, kDown = kExtended | kScanDown,
                       kLeft = kExtended | kScanLeft, kRight = kExtended | kScanRight,
                       kKeypadEnter = kExtended | kScanEnter, kRightCtrl = kExtended | 0x1D,
                       kRightAlt = kExtended | 0x38;
// Ctrl+Pause sends E0 46 E0 C6 on a PC keyboard; plain Pause has its own sequence.
inline constexpr PcKey kBreak = kExtended | 0x46, kPause = kExtended | 0x45;
}  // namespace key

struct TextCell {
  uint8_t character;
  uint8_t attribute;
};
inline constexpr int kTextColumns = 80;
extern const uint8_t kTextPalette[16][3];  // the text colours, 6-bit
inline constexpr int kTextRows = 25;

// A file being created: written under a temporary name beside its own until it is closed.
inline constexpr int kPathBytes = 4096;  // the longest path the host's calls take, with its 0
struct CreatedFile {
  bool used;
  int descriptor;  // the host's: ResetMachine closes it (AbandonOpenFiles) before it zeroes the machine
  char temporary[kPathBytes];
  char final[kPathBytes];
};
inline constexpr int kMaxCreatedFiles = 15;  // DOS's 20 handles less the 5 it opens itself

struct KeyTransition {
  uint64_t timeUs;
  PcKey key;
  bool down;
  uint64_t pressUs;  // of a release: when its key went down
};

// Thrown by Terminate and caught where the host started the program; carries the exit code.
struct ProgramExit {
  uint8_t code;
};

struct Machine {
  // Video
  uint8_t videoMode;
  uint8_t dac[256][3];  // 6-bit red, green, blue
  TextCell text[kTextRows][kTextColumns];
  uint32_t videoChanges;  // counts mode, colour register and text screen changes, for presenting

  // Console (BIOS cursor, shared by text and graphics output)
  int cursorRow, cursorCol;  // 0-based
  uint8_t textAttr;

  // Keyboard: the BIOS side
  uint16_t buffer[16];  // ring of 16 words that holds 15 keys
  uint8_t bufferHead, bufferTail;
  uint8_t port60;
  bool halfHeld;  // ReadKeyChar gave 0 for an extended key and keeps its scan code
  uint8_t heldScan;
  bool breakSeen;
  bool keyDown[kKeyCount];
  bool numLock, capsLock, scrollLock;

  // Keyboard: transitions on their way from the host, applied one at a time
  KeyTransition queue[256];
  uint16_t queueHead, queueCount;
  bool programLooked;  // a keyboard call came since the last make code was applied
  PcKey repeatKey;     // 0: nothing repeats
  uint64_t nextRepeatUs;
  bool lastPollEmpty;
  bool typematicStopped;

  // Keyboard: the host's side, the keys it has reported down and since when, so that its own
  // auto-repeat is ignored
  bool arrivedDown[kKeyCount];
  uint64_t arrivedDownUs[kKeyCount];

  // Time of day (hundredths of a second since midnight) at machine time 0
  uint32_t startHundredths;

  // Speaker: port 61h and timer channel 2
  uint8_t port61;
  uint16_t timerDivisor;
  uint16_t reportedDivisor;  // what the host was last told: 0 silent

  // Random numbers
  uint64_t randomState;

  // DOS
  uint16_t ioError;
  CreatedFile created[kMaxCreatedFiles];
};

extern Machine machine;

// ---- Doors for the host ----------------------------------------------------------------------------
void ResetMachine(uint32_t startHundredths);
// A key went down or up at the host's present time.
void KeyArrived(PcKey key, bool down);
// Every key that is down goes up (the window lost the keyboard).
void ReleaseAllKeys();
// From now on no key repeats, whatever is held (the headless host: the script is over).
void StopTypematic();
// The machine time at which the keyboard next does something by itself (typematic), or kNever.
uint64_t NextKeyboardEventUs();
// Applies arrived transitions and typematic repeats that are due, by the one-at-a-time rule.
void ApplyKeyboardInput(bool programLooks);
bool KeyboardInputPending();

// Time of day now, hundredths since midnight.
uint32_t TimeOfDayHundredths();

// Files still being created when the program ends are dropped, leaving their old versions.
void AbandonOpenFiles();

// Console output through DOS: the run-time error message and "^C".
void DosWrite(const char* text);

}  // namespace pc
