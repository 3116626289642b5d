// The keyboard: the controller's port 60h, the BIOS translation into a 15-key buffer, typematic repeat,
// Ctrl-Break, and the rule that lets the program see every key down before its release.
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/machine_state.h"

namespace {

using pc::machine;
using pc::PcKey;
namespace key = pc::key;

constexpr uint64_t kRepeatDelayUs = 500'000;
constexpr uint64_t kRepeatPeriodUs = 92'000;  // about 10.9 a second
// A release this soon after its press came together with it: a tap shorter than any finger's, from a
// tool or a host that delivers both at once.
constexpr uint64_t kTogetherUs = 20'000;

// Characters of the main block for scan codes 00h-39h, without and with Shift (US layout).
// A blank in these tables stands for "no character" except at 39h, the space bar.
constexpr char kPlain[] =
    "\0\x1b"
    "1234567890-=\x08\x09"
    "qwertyuiop[]\x0d\0"
    "asdfghjkl;'`\0\\"
    "zxcvbnm,./\0*\0 ";
constexpr char kShifted[] =
    "\0\x1b"
    "!@#$%^&*()_+\x08\0"
    "QWERTYUIOP{}\x0d\0"
    "ASDFGHJKL:\"~\0|"
    "ZXCVBNM<>?\0*\0 ";
static_assert(sizeof kPlain == 0x3B && sizeof kShifted == 0x3B);

// The keypad, 47h-53h, with Num Lock: digits and signs; without it: movement words (character 0).
constexpr char kKeypadDigits[] = "789-456+1230.";

bool IsLetter(uint8_t scan) {
  return (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) || (scan >= 0x2C && scan <= 0x32);
}

bool Down(PcKey k) { return machine.keyDown[pc::KeyIndex(k)]; }
bool CtrlDown() { return Down(key::kLeftCtrl) || Down(key::kRightCtrl); }
bool AltDown() { return Down(key::kLeftAlt) || Down(key::kRightAlt); }
bool ShiftDown() { return Down(key::kLeftShift) || Down(key::kRightShift); }

void StoreWord(uint16_t word) {
  uint8_t next = (machine.bufferTail + 1) & 15;
  if (next == machine.bufferHead) return;  // full: the BIOS drops the key
  machine.buffer[machine.bufferTail] = word;
  machine.bufferTail = next;
}

uint16_t Word(uint8_t scan, uint8_t character) { return static_cast<uint16_t>(scan << 8 | character); }

// Ctrl with Home, PgUp, Left, Right, End or PgDn; the other movement keys have no such word.
uint16_t CtrlMovementWord(uint8_t scan) {
  switch (scan) {
    case 0x47:
      return 0x7700;
    case 0x49:
      return 0x8400;
    case 0x4B:
      return 0x7300;
    case 0x4D:
      return 0x7400;
    case 0x4F:
      return 0x7500;
    case 0x51:
      return 0x7600;
    default:
      return 0xFFFF;
  }
}

// The word the BIOS stores for a key going down, as INT 16h function 00h hands it out;
// 0xFFFF for none (modifiers, and keys that only the extended functions report).
uint16_t TranslateKey(PcKey k) {
  const uint8_t scan = static_cast<uint8_t>(k & 0xFF);
  const bool extended = k & pc::kExtended;
  const bool ctrl = CtrlDown(), alt = AltDown(), shift = ShiftDown();
  constexpr uint16_t kNone = 0xFFFF;

  if (extended) {
    if (scan == 0x1C) return Word(0x1C, ctrl ? 0x0A : 0x0D);  // keypad Enter
    if (scan == 0x35) return alt || ctrl ? kNone : Word(0x35, '/');
    if (scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4C && scan != 0x4E) {
      if (alt) return kNone;
      if (ctrl) return CtrlMovementWord(scan);
      return Word(scan, 0);
    }
    return kNone;
  }

  if (scan >= 0x3B && scan <= 0x44) {  // F1-F10
    uint8_t n = scan - 0x3B;
    if (alt) return Word(0x68 + n, 0);
    if (ctrl) return Word(0x5E + n, 0);
    if (shift) return Word(0x54 + n, 0);
    return Word(scan, 0);
  }
  if (scan >= 0x47 && scan <= 0x53) {  // keypad
    uint8_t n = scan - 0x47;
    if (alt) return kNone;
    if (ctrl) return CtrlMovementWord(scan);
    if (scan == 0x4A || scan == 0x4E) return Word(scan, static_cast<uint8_t>(kKeypadDigits[n]));
    if (machine.numLock != shift) return Word(scan, static_cast<uint8_t>(kKeypadDigits[n]));
    return scan == 0x4C ? kNone : Word(scan, 0);
  }
  if (scan >= sizeof kPlain - 1 || scan == 0) return kNone;

  if (alt) {
    if (scan >= 0x02 && scan <= 0x0D) return Word(0x76 + scan, 0);  // Alt+1 is 7800h
    if (IsLetter(scan)) return Word(scan, 0);
    if (scan == 0x39) return Word(0x39, ' ');
    return kNone;
  }
  if (ctrl) {
    if (IsLetter(scan)) return Word(scan, static_cast<uint8_t>(kPlain[scan] & 0x1F));
    switch (scan) {
      case 0x01:
        return 0x011B;
      case 0x03:
        return 0x0300;
      case 0x07:
        return 0x071E;
      case 0x0C:
        return 0x0C1F;
      case 0x0E:
        return 0x0E7F;
      case 0x1A:
        return 0x1A1B;
      case 0x1B:
        return 0x1B1D;
      case 0x1C:
        return 0x1C0A;
      case 0x2B:
        return 0x2B1C;
      case 0x39:
        return 0x3920;
      default:
        return kNone;
    }
  }
  char c = shift ? kShifted[scan] : kPlain[scan];
  if (scan == 0x0F && shift) return 0x0F00;  // Shift+Tab
  if (c == '\0') return kNone;
  if (IsLetter(scan) && machine.capsLock) c = shift ? kPlain[scan] : kShifted[scan];
  return Word(scan, static_cast<uint8_t>(c));
}

bool Repeats(PcKey k) { return k != key::kBreak && k != key::kPause; }

void ApplyMake(PcKey k, bool repeat) {
  pc::Machine& m = machine;
  const uint8_t scan = static_cast<uint8_t>(k & 0xFF);
  m.programLooked = false;
  if (k == key::kPause) {
    m.port60 = 0xC5;  // E1 1D 45 E1 9D C5: the whole sequence goes out at the press
    m.keyDown[pc::KeyIndex(k)] = true;
    return;
  }
  m.port60 = scan;
  const bool fresh = !m.keyDown[pc::KeyIndex(k)];
  m.keyDown[pc::KeyIndex(k)] = true;
  if (k == key::kBreak) m.port60 = 0xC6;  // E0 46 E0 C6: make and break at once
  if ((k == key::kBreak || k == key::kScrollLock) && CtrlDown()) {
    // Ctrl-Break: the BIOS empties the buffer, stores a 0000h word and notes the break.
    m.bufferHead = m.bufferTail = 0;
    StoreWord(0x0000);
    m.breakSeen = true;
    return;
  }
  if (fresh && !repeat) {
    if (k == key::kCapsLock) m.capsLock = !m.capsLock;
    if (k == key::kNumLock) m.numLock = !m.numLock;
    if (k == key::kScrollLock) m.scrollLock = !m.scrollLock;
  }
  uint16_t word = TranslateKey(k);
  if (word != 0xFFFF) StoreWord(word);
}

void ApplyRelease(PcKey k) {
  pc::Machine& m = machine;
  m.keyDown[pc::KeyIndex(k)] = false;
  if (m.repeatKey == k) m.repeatKey = 0;
  if (k == key::kBreak || k == key::kPause) return;  // their break bytes went out with the press
  m.port60 = static_cast<uint8_t>((k & 0xFF) | 0x80);
}

}  // namespace

namespace pc {

void KeyArrived(PcKey k, bool down) {
  Machine& m = machine;
  bool& isDown = m.arrivedDown[KeyIndex(k)];
  if (isDown == down) return;
  if (m.queueCount == sizeof m.queue / sizeof m.queue[0]) return;  // keys faster than any program reads
  isDown = down;
  const uint64_t now = HostNowUs();
  if (down) m.arrivedDownUs[KeyIndex(k)] = now;
  uint16_t slot = (m.queueHead + m.queueCount) % (sizeof m.queue / sizeof m.queue[0]);
  m.queue[slot] = {now, k, down, m.arrivedDownUs[KeyIndex(k)]};
  m.queueCount++;
}

void ReleaseAllKeys() {
  for (int i = 0; i < kKeyCount; i++)
    if (machine.arrivedDown[i])
      KeyArrived(static_cast<PcKey>((i & 0xFF) | (i & 0x100 ? kExtended : 0)), false);
}

void StopTypematic() {
  machine.typematicStopped = true;
  machine.repeatKey = 0;
}

uint64_t NextKeyboardEventUs() {
  if (machine.repeatKey == 0 || machine.queueCount > 0) return kNever;
  return machine.nextRepeatUs;
}

bool KeyboardInputPending() { return machine.queueCount > 0; }

// Transitions go in at their times, in order, with typematic repeats of the last key pressed in
// between. One exception: a release that came together with its press waits, and everything behind
// it, until the program has made a keyboard call since the press, so a tap that arrives whole is
// still seen down, as on a PC where it lasts some milliseconds.
void ApplyKeyboardInput(bool programLooks) {
  Machine& m = machine;
  if (programLooks) m.programLooked = true;
  const uint64_t now = HostNowUs();
  constexpr uint16_t kSlots = sizeof m.queue / sizeof m.queue[0];
  for (;;) {
    const bool queued = m.queueCount > 0;
    const KeyTransition& front = m.queue[m.queueHead];
    const uint64_t frontUs = queued ? front.timeUs : kNever;
    if (m.repeatKey != 0 && m.nextRepeatUs <= now && m.nextRepeatUs < frontUs) {
      ApplyMake(m.repeatKey, true);
      m.nextRepeatUs += kRepeatPeriodUs;
      continue;
    }
    if (!queued || frontUs > now) break;
    if (!front.down && !m.programLooked && front.timeUs - front.pressUs < kTogetherUs) break;
    KeyTransition t = front;
    m.queueHead = static_cast<uint16_t>((m.queueHead + 1) % kSlots);
    m.queueCount--;
    if (t.down) {
      ApplyMake(t.key, false);
      m.repeatKey = Repeats(t.key) && !m.typematicStopped ? t.key : 0;
      m.nextRepeatUs = t.timeUs + kRepeatDelayUs;
    } else {
      ApplyRelease(t.key);
    }
  }
}

}  // namespace pc

namespace {

bool BufferEmpty() { return machine.bufferHead == machine.bufferTail; }

uint16_t TakeWord() {
  uint16_t word = machine.buffer[machine.bufferHead];
  machine.bufferHead = (machine.bufferHead + 1) & 15;
  return word;
}

}  // namespace

bool KeyAvailable() {
  pc::Machine& m = machine;
  HostPump();
  pc::ApplyKeyboardInput(true);
  const bool available = m.halfHeld || !BufferEmpty();
  if (available) {
    m.lastPollEmpty = false;
  } else if (!pc::KeyboardInputPending()) {
    HostKeyMissing();
    // The second empty poll in a row: the program idles until a key comes, so let the host sleep.
    if (m.lastPollEmpty) HostAwaitInput(pc::NextKeyboardEventUs());
    m.lastPollEmpty = true;
  }
  return available;
}

uint16_t ReadKeyScan() {
  machine.lastPollEmpty = false;
  if (BufferEmpty()) {
    for (;;) {
      HostPump();
      pc::ApplyKeyboardInput(true);
      if (!BufferEmpty()) break;
      if (!pc::KeyboardInputPending()) HostAwaitInput(pc::NextKeyboardEventUs());
    }
  }
  machine.programLooked = true;
  return TakeWord();
}

uint8_t ReadKeyChar() {
  pc::Machine& m = machine;
  uint8_t result;
  if (m.halfHeld) {
    m.halfHeld = false;
    result = m.heldScan;
    m.lastPollEmpty = false;
  } else {
    uint16_t word = ReadKeyScan();
    const uint8_t character = static_cast<uint8_t>(word & 0xFF), scan = static_cast<uint8_t>(word >> 8);
    if (word == 0) {
      result = 3;  // Ctrl-Break
    } else if (character == 0) {
      m.halfHeld = true;
      m.heldScan = scan;
      result = 0;
    } else {
      result = character;
    }
  }
  if (m.breakSeen) {
    m.bufferHead = m.bufferTail = 0;
    pc::DosWrite("^C\r\n");
    Terminate(255);
  }
  return result;
}

uint8_t LastScanCode() {
  machine.lastPollEmpty = false;
  machine.programLooked = true;
  return machine.port60;
}
