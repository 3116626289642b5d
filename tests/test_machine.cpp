// The emulated PC: keyboard buffer and port 60h, typematic, Ctrl-Break and Ctrl-C, the console,
// the speaker, random numbers and video modes.
#include <algorithm>
#include <set>

#include "support.h"

namespace {

using test::MachineTest;
namespace key = pc::key;

using test::TextRow;

using Keyboard = MachineTest;

TEST_F(Keyboard, BiosWordsAndPort60ForPressAndRelease) {
  const struct {
    std::vector<pc::PcKey> keys;
    // The scan code is in the high byte and the character in the low one: 0x1E61 is key 0x1E
    // giving 'a', and 0x4800 is a key without a character.
    uint16_t word;
    uint8_t make;
  } cases[] = {
      {{key::kUp}, 0x4800, 0x48},
      {{key::kKeypad8}, 0x4800, 0x48},
      {{key::kEnter}, 0x1C0D, 0x1C},
      {{key::kKeypadEnter}, 0x1C0D, 0x1C},
      {{key::kEsc}, 0x011B, 0x01},
      {{0x1E}, 0x1E61, 0x1E},
      {{key::kLeftShift, 0x1E}, 0x1E41, 0x1E},
      {{key::kKeypad2}, 0x5000, 0x50},
  };
  for (const auto& c : cases) {
    // The clock is not reset between cases, so each press is set at the current time. The 40 ms
    // hold ends within the 100 ms wait below, and well before a first repeat at 500 ms.
    headless::Press(test::NowMs(), c.keys, 40);
    ASSERT_TRUE(KeyAvailable());
    EXPECT_EQ(ReadKeyScan(), c.word);
    EXPECT_EQ(LastScanCode(), c.make) << "down";
    WaitMs(100);
    EXPECT_FALSE(KeyAvailable());
    // A chord is released in reverse order, so its first key gives the final break code: the make
    // code with bit 7 set. The mask drops the extended flag, which is not part of the byte on the
    // port.
    EXPECT_EQ(LastScanCode(), (c.keys.front() & 0xFF) | 0x80)
        << "after the release (a chord's first key last)";
  }
}

// The word each key stores with Ctrl, Alt or Shift held (and with Caps Lock or Num Lock on), or none.
TEST_F(Keyboard, BiosWordsWithModifiers) {
  // Outside the 16-bit range on purpose: 0x0000 is a real word, the one Ctrl-Break stores, and
  // could not stand for "no word".
  constexpr int kNone = -1;
  constexpr pc::PcKey kA = 0x1E, kZ = 0x2C, kQ = 0x10, kM = 0x32, k1 = 0x02, k2 = 0x03, k6 = 0x07,
                      kMinus = 0x0C, kEquals = 0x0D, kBackspace = 0x0E, kTab = 0x0F, kOpenBracket = 0x1A,
                      kCloseBracket = 0x1B, kSemicolon = 0x27, kBackslash = 0x2B, kF1 = 0x3B, kF10 = 0x44,
                      kKeypad7 = 0x47, kKeypad9 = 0x49, kKeypadMinus = 0x4A, kKeypad5 = 0x4C, kKeypad1 = 0x4F,
                      kKeypad3 = 0x51, kKeypadSlash = pc::kExtended | 0x35;
  const pc::PcKey ctrl = key::kLeftCtrl, alt = key::kLeftAlt, shift = key::kLeftShift;
  const struct {
    std::vector<pc::PcKey> toggles;  // pressed once before, to switch a lock on
    std::vector<pc::PcKey> chord;    // held in order, the last key is the one that counts
    int word;
  } cases[] = {
      // Ctrl: letters give control characters, a few other keys their own, the rest nothing.
      {{}, {ctrl, kA}, 0x1E01},
      {{}, {ctrl, kZ}, 0x2C1A},
      {{}, {ctrl, kQ}, 0x1011},
      {{}, {ctrl, kM}, 0x320D},
      {{}, {key::kRightCtrl, kA}, 0x1E01},
      {{}, {ctrl, key::kEsc}, 0x011B},
      {{}, {ctrl, k2}, 0x0300},
      {{}, {ctrl, k6}, 0x071E},
      {{}, {ctrl, kMinus}, 0x0C1F},
      {{}, {ctrl, kBackspace}, 0x0E7F},
      {{}, {ctrl, kOpenBracket}, 0x1A1B},
      {{}, {ctrl, kCloseBracket}, 0x1B1D},
      {{}, {ctrl, key::kEnter}, 0x1C0A},
      {{}, {ctrl, key::kKeypadEnter}, 0x1C0A},
      {{}, {ctrl, kBackslash}, 0x2B1C},
      {{}, {ctrl, key::kSpace}, 0x3920},
      {{}, {ctrl, k1}, kNone},
      {{}, {ctrl, kTab}, kNone},
      {{}, {ctrl, kSemicolon}, kNone},
      {{}, {ctrl, kKeypadSlash}, kNone},
      {{}, {ctrl, kF1}, 0x5E00},
      {{}, {ctrl, kF10}, 0x6700},
      // Ctrl with the movement keys: Home, PgUp, Left, Right, End, PgDn have words, the others none.
      {{}, {ctrl, kKeypad7}, 0x7700},
      {{}, {ctrl, kKeypad9}, 0x8400},
      {{}, {ctrl, key::kKeypad4}, 0x7300},
      {{}, {ctrl, key::kKeypad6}, 0x7400},
      {{}, {ctrl, kKeypad1}, 0x7500},
      {{}, {ctrl, kKeypad3}, 0x7600},
      {{}, {ctrl, key::kLeft}, 0x7300},
      {{}, {ctrl, key::kRight}, 0x7400},
      {{}, {ctrl, key::kUp}, kNone},
      {{}, {ctrl, key::kKeypad8}, kNone},
      {{}, {ctrl, kKeypad5}, kNone},
      {{}, {ctrl, kKeypadMinus}, kNone},
      // Ctrl outranks Shift; Alt outranks both.
      {{}, {ctrl, shift, kA}, 0x1E01},
      {{}, {ctrl, shift, kF1}, 0x5E00},
      {{key::kCapsLock}, {ctrl, kA}, 0x1E01},
      {{}, {ctrl, alt, kA}, 0x1E00},
      {{}, {ctrl, alt, kF1}, 0x6800},
      // Alt: digits and letters give words without a character; most other keys nothing.
      {{}, {alt, k1}, 0x7800},
      {{}, {alt, kEquals}, 0x8300},
      {{}, {alt, kA}, 0x1E00},
      {{}, {key::kRightAlt, kA}, 0x1E00},
      {{}, {alt, key::kSpace}, 0x3920},
      {{}, {alt, kF10}, 0x7100},
      {{}, {alt, key::kEnter}, kNone},
      {{}, {alt, key::kEsc}, kNone},
      {{}, {alt, key::kUp}, kNone},
      {{}, {alt, key::kKeypad8}, kNone},
      // Shift.
      {{}, {shift, kTab}, 0x0F00},
      {{}, {shift, k1}, 0x0221},
      {{}, {key::kRightShift, kA}, 0x1E41},
      {{}, {shift, kF1}, 0x5400},
      {{}, {shift, key::kKeypad8}, 0x4838},
      {{}, {shift, key::kUp}, 0x4800},
      {{}, {kKeypadMinus}, 0x4A2D},
      {{}, {kKeypadSlash}, 0x352F},
      // The locks: Caps Lock turns letters only, Shift turns them back; Num Lock gives the keypad digits.
      {{key::kCapsLock}, {kA}, 0x1E41},
      {{key::kCapsLock}, {shift, kA}, 0x1E61},
      {{key::kCapsLock}, {k1}, 0x0231},
      {{key::kCapsLock, key::kCapsLock}, {kA}, 0x1E61},
      {{key::kNumLock}, {key::kKeypad8}, 0x4838},
      {{key::kNumLock}, {shift, key::kKeypad8}, 0x4800},
      {{key::kNumLock}, {key::kUp}, 0x4800},
      {{key::kNumLock}, {ctrl, kKeypad7}, 0x7700},
  };
  for (const auto& c : cases) {
    std::string keys;
    for (pc::PcKey k : c.chord) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%04X ", k);
      keys += hex;
    }
    SCOPED_TRACE("keys " + keys + "after " + std::to_string(c.toggles.size()) + " lock presses");
    // A fresh machine for each case, so that a lock switched on by one row does not leak into the
    // next and times count from 0 again.
    headless::Start();
    uint64_t at = 0;
    // Lock presses come 100 ms apart and the chord 100 ms after the last. With two Caps Lock
    // presses, at 100 and 200, the chord is held from 300 to 340 and the wait ends at 400.
    for (pc::PcKey k : c.toggles) headless::Press(at += 100, {k});
    headless::Press(at += 100, c.chord, 40);
    WaitMs(static_cast<uint16_t>(at + 100));
    if (c.word == kNone) {
      EXPECT_FALSE(KeyAvailable());
    } else {
      ASSERT_TRUE(KeyAvailable());
      EXPECT_EQ(ReadKeyScan(), c.word);
      // Just one word per chord: the modifiers store none of their own.
      EXPECT_FALSE(KeyAvailable());
    }
  }
}

TEST_F(Keyboard, ExtendedKeyHoldsItsSecondHalfForReadKeyChar) {
  headless::Press(0, {key::kUp});
  headless::Press(100, {0x1E});  // 'a'
  // Up has no character, so the first read gives 0 and the scan code 0x48 is kept back for the
  // next ReadKeyChar.
  EXPECT_EQ(ReadKeyChar(), 0);
  EXPECT_TRUE(KeyAvailable()) << "the held half counts as a key";
  // ReadKeyScan ignores the half and waits for the next real key.
  EXPECT_EQ(ReadKeyScan(), 0x1E61);
  EXPECT_EQ(test::NowMs(), 100u);
  EXPECT_TRUE(KeyAvailable());
  // The half outlived the ReadKeyScan in between and is still handed out.
  EXPECT_EQ(ReadKeyChar(), 0x48);
  EXPECT_FALSE(KeyAvailable());
}

TEST_F(Keyboard, BufferHoldsFifteenKeysAndDropsTheRest) {
  // Keys 0x10 to 0x19 in turn, one every 100 ms up to 1600 ms, with nobody reading. The BIOS
  // buffer is a ring of 16 words where equal head and tail mean empty, so one slot stays free and
  // the last two keys are lost.
  for (int i = 0; i < 17; i++)
    headless::Press(static_cast<uint64_t>(i) * 100, {static_cast<pc::PcKey>(0x10 + i % 10)});
  WaitMs(2000);
  int taken = 0;
  while (KeyAvailable()) {
    ReadKeyScan();
    taken++;
  }
  EXPECT_EQ(taken, 15);
}

TEST_F(Keyboard, TapArrivingWholeIsSeenDownFirst) {
  // Press and release fall in the same millisecond. The first look at the keyboard takes in the
  // press alone, so a program polling the port still sees the key down.
  headless::Press(0, {key::kEnter}, 0);
  ASSERT_TRUE(KeyAvailable());
  ReadKeyScan();
  EXPECT_EQ(LastScanCode(), 0x1C);
  // Called for its effect, not its answer: this next look lets the waiting release through, and
  // the port turns from 0x1C to 0x9C.
  KeyAvailable();
  EXPECT_EQ(LastScanCode(), 0x9C);
}

TEST_F(Keyboard, KeyReleasedDuringAWaitShowsItsBreakCode) {
  headless::Press(10, {key::kEnter}, 10);
  // Unlike the tap above, the release at 20 ms comes during the wait, so the port already shows it
  // at the first look. The word stays in the buffer all the same.
  WaitMs(54);
  ASSERT_TRUE(KeyAvailable());
  ReadKeyScan();
  EXPECT_EQ(LastScanCode(), 0x9C);
}

TEST_F(Keyboard, KeysTypedDuringALongWaitGoInAtTheirOwnTimes) {
  headless::Press(10, {key::kEsc}, 50);
  headless::Press(100, {key::kUp}, 50);
  WaitMs(780);
  EXPECT_EQ(ReadKeyChar(), 27);
  // The port shows the latest key event, here the release of Up (0x48 | 0x80), while the buffer
  // still hands out the words in the order typed.
  EXPECT_EQ(LastScanCode(), 0xC8) << "both keys were down and up long before the read";
  EXPECT_EQ(ReadKeyChar(), 0);
  EXPECT_EQ(ReadKeyChar(), 0x48);
}

TEST_F(Keyboard, HeldKeyRepeatsAfterHalfASecondAboutElevenTimesASecond) {
  headless::Press(0, {key::kDown}, 1000);
  // The wait ends with the release, before the next repeat would be due at 1052 ms.
  WaitMs(1000);
  int words = 0;
  while (KeyAvailable()) {
    EXPECT_EQ(ReadKeyScan(), 0x5000);
    words++;
  }
  EXPECT_EQ(words, 7) << "the press and repeats at 500, 592, 684, 776, 868 and 960 ms";
  EXPECT_EQ(LastScanCode(), 0xD0);
}

TEST_F(Keyboard, OnlyTheLastKeyPressedRepeatsAndOnlyItsOwnReleaseStopsIt) {
  const struct {
    const char* name;
    // Down goes down at 0 ms and up at downUntil; A is held from aFrom to aUntil. All are times in
    // ms, not lengths.
    uint64_t downUntil, aFrom, aUntil;
    const char* words;  // 'D' Down, 'a' the A key, in the order stored
  } cases[] = {
      // A takes over the repeat from Down; Down going up meanwhile does not stop it: A at 100, then
      // every 92 ms from 600 to 1520.
      {"first key released under the second", 800, 100, 1600, "Daaaaaaaaaaaa"},
      // A goes up before its first repeat; Down, still held, does not take the repeat back.
      {"second key released first", 2000, 100, 400, "Da"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    headless::Start();
    headless::Press(0, {key::kDown}, c.downUntil);
    headless::Press(c.aFrom, {0x1E}, c.aUntil - c.aFrom);
    // Past the last release in either case. The longer result is 13 words, below the buffer's
    // limit of 15, so no repeat is lost unnoticed.
    WaitMs(2100);
    std::string words;
    while (KeyAvailable()) {
      const uint16_t word = ReadKeyScan();
      words += word == 0x5000 ? 'D' : word == 0x1E61 ? 'a' : '?';
    }
    EXPECT_EQ(words, c.words);
  }
}

TEST_F(Keyboard, ReleaseAllKeysLiftsEveryHeldKeyAndTheirLateReleasesChangeNothing) {
  // The window lost the keyboard with Down and Ctrl held; their releases come long after.
  headless::Press(0, {key::kDown}, 3000);
  headless::Press(10, {key::kLeftCtrl}, 3000);
  WaitMs(100);
  // Comes at 100 ms, long before the scripted releases at 3000 and 3010 ms. The keys go up in
  // reverse order of pressing, Ctrl first and then Down.
  pc::ReleaseAllKeys();
  EXPECT_TRUE(KeyAvailable());
  EXPECT_EQ(LastScanCode(), 0xD0) << "both went up, Down last";
  EXPECT_EQ(ReadKeyScan(), 0x5000);
  headless::Press(200, {key::kC});
  WaitMs(700);
  // With Ctrl still taken as held, this word would be 0x2E03.
  EXPECT_EQ(ReadKeyScan(), 0x2E63) << "a plain c: Ctrl is up";
  EXPECT_FALSE(KeyAvailable()) << "nothing repeats";
  // Brings the clock to 3100 ms, past both scripted releases. The port must still show the release
  // of C, 0x2E | 0x80.
  WaitMs(2300);
  EXPECT_EQ(LastScanCode(), 0xAE) << "the late releases are not sent again";
  headless::Press(3100, {key::kDown});
  WaitMs(10);
  EXPECT_EQ(LastScanCode(), 0x50) << "and Down can go down again";
}

TEST_F(Keyboard, CtrlBreakInReadKeyCharEchoesCaretCAndEnds255) {
  // An ordinary key goes in first, so that the emptied buffer checked at the end means something.
  headless::Press(0, {0x1E});
  headless::Press(10, {key::kLeftCtrl, key::kBreak});
  WaitMs(20);
  // Break sends its release code, 0x46 | 0x80, along with its press while Ctrl is still down;
  // after the release of Ctrl the port would show 0x9D.
  EXPECT_EQ(LastScanCode(), 0xC6);
  // ReadKeyChar does not return here but ends the program, so it has to be called inside Run,
  // which turns the ending into an Outcome.
  headless::Outcome outcome = Run([] { ReadKeyChar(); });
  EXPECT_EQ(outcome.exitCode, 255);
  EXPECT_EQ(TextRow(0), "^C");
  EXPECT_EQ(pc::machine.bufferHead, pc::machine.bufferTail) << "buffer emptied";
}

TEST_F(Keyboard, CtrlBreakWordReadsAsThreeAndCtrlReleaseShows9D) {
  headless::Press(0, {key::kLeftCtrl, key::kBreak}, 30);
  WaitMs(100);
  EXPECT_EQ(LastScanCode(), 0x9D);
  EXPECT_TRUE(KeyAvailable());
  // ReadKeyScan passes the Break word on like any other key, where ReadKeyChar and ConsoleWrite
  // end the program with 255.
  EXPECT_EQ(ReadKeyScan(), 0x0000);
}

TEST_F(Keyboard, CtrlBreakEndsTheNextConsoleWrite) {
  headless::Press(0, {key::kLeftCtrl, key::kBreak});
  WaitMs(10);
  EXPECT_EQ(Run([] { ConsoleWrite("Bye"); }).exitCode, 255);
  EXPECT_EQ(TextRow(0), "Bye^C") << "the write does its own work first";
}

using Console = MachineTest;

TEST_F(Console, WrapsPastColumn80AndScrollsBelowRow25) {
  ConsoleSetAttr(0x1E);
  // Rows of 'A' to 'Y', each filling its line exactly. The 80th character moves the cursor to the
  // next line at once, so the last row already scrolls: 'A' is lost and 'B' becomes the top row.
  for (int row = 0; row < 25; row++) {
    ConsoleWrite(std::string(80, static_cast<char>('A' + row)).c_str());
  }
  // 25 full rows: the cursor wrapped to a 26th row, which scrolled the screen up once.
  EXPECT_EQ(TextRow(0), std::string(80, 'B'));
  EXPECT_EQ(TextRow(23), std::string(80, 'Y'));
  EXPECT_EQ(TextRow(24), "");
  EXPECT_EQ(pc::machine.text[24][0].attribute, 0x1E) << "the new row is blank in the attribute";
  EXPECT_EQ(pc::machine.cursorRow, 24);
  EXPECT_EQ(pc::machine.cursorCol, 0);
}

TEST_F(Console, GotoClearAndClearToEndOfLine) {
  ConsoleGoto(81, 1);
  ConsoleGoto(1, 26);
  EXPECT_EQ(pc::machine.cursorCol, 0) << "places off the screen are ignored";
  // ConsoleGoto takes column then row, counted from 1, while the machine counts from 0: this is
  // text[2][69]. The clear starts at the cursor cell itself, so column 68 keeps its old attribute.
  ConsoleGoto(70, 3);
  ConsoleSetAttr(0x4F);
  ConsoleClearToEol();
  EXPECT_EQ(pc::machine.text[2][68].attribute, 0x07);
  EXPECT_EQ(pc::machine.text[2][69].attribute, 0x4F);
  EXPECT_EQ(pc::machine.text[2][79].attribute, 0x4F);
  ConsoleWrite("x");
  ConsoleSetAttr(0x17);
  // The clear uses the attribute set just before, wipes the 'x' and brings the cursor home.
  ConsoleClear();
  EXPECT_EQ(pc::machine.text[2][69].character, ' ');
  EXPECT_EQ(pc::machine.text[2][69].attribute, 0x17);
  EXPECT_EQ(pc::machine.cursorRow + pc::machine.cursorCol, 0);
}

using Speaker = MachineTest;

TEST_F(Speaker, EighteenHertzChangesNothingNineteenLoadsTheDivisor) {
  // The timer divisor has 16 bits. At 18 Hz it would be about 66,300, which does not fit; at 19 Hz
  // it is about 62,800, which does.
  SpeakerOn(18);
  EXPECT_TRUE(headless::SpeakerLog().empty());
  EXPECT_EQ(pc::machine.port61 & 3, 0);
  SpeakerOn(19);
  EXPECT_EQ(pc::machine.port61 & 3, 3);
  ASSERT_EQ(headless::SpeakerLog().size(), 1u);
  EXPECT_EQ(headless::SpeakerLog()[0].divisor, pc::kTimerHz / 19);
  SpeakerOn(19);
  // The log records changes of the sound, not calls.
  EXPECT_EQ(headless::SpeakerLog().size(), 1u) << "the same tone again is no change";
  // Sets bits that do not belong to the speaker, so that SpeakerOff has something to preserve:
  // 0x33 must become 0x30, not 0.
  pc::machine.port61 |= 0x30;
  SpeakerOff();
  EXPECT_EQ(pc::machine.port61, 0x30) << "only bits 0 and 1 are cleared";
  ASSERT_EQ(headless::SpeakerLog().size(), 2u);
  // A divisor of 0 in the log stands for silence.
  EXPECT_EQ(headless::SpeakerLog()[1].divisor, 0);
}

using Time = MachineTest;

TEST_F(Time, WaitMsMovesTheClockExactly) {
  WaitMs(0);
  EXPECT_EQ(HostNowUs(), 0u);
  WaitMs(54);
  // The longest wait a 16-bit argument allows; together with the 54 ms the clock must show
  // 65,589,000 microseconds.
  WaitMs(65535);
  EXPECT_EQ(HostNowUs(), (54u + 65535u) * 1000);
}

TEST_F(Time, RandomBelowIsInRangeRepeatableAndCoversEveryValue) {
  // The argument is the time of day in hundredths of a second. SeedRandom is expected to give the
  // same sequence whenever the machine starts at the same time, which the second Start below
  // relies on.
  headless::Start(12345);
  SeedRandom();
  std::vector<uint16_t> first;
  std::set<uint16_t> seen;
  for (int i = 0; i < 2000; i++) {
    first.push_back(RandomBelow(44));
    seen.insert(first.back());
  }
  // A highest value of 43 together with 44 different values proves that each of 0 to 43 was drawn.
  EXPECT_EQ(*std::max_element(first.begin(), first.end()), 43);
  EXPECT_EQ(seen.size(), 44u);
  headless::Start(12345);
  SeedRandom();
  // ASSERT stops at the first difference, as one wrong number usually puts the rest out of step
  // too.
  for (uint16_t v : first) ASSERT_EQ(RandomBelow(44), v);
  EXPECT_EQ(RandomBelow(1), 0);
  // A limit of 0 leaves no value in range; the call must still return, with 0.
  EXPECT_EQ(RandomBelow(0), 0);
}

TEST_F(Time, TimeOfDayAdvancesWithTheMachineClock) {
  headless::Start(23u * 360000 + 59 * 6000 + 59 * 100 + 99);  // 23:59:59.99
  EXPECT_EQ(pc::TimeOfDayHundredths(), 8639999u);
  // 10 ms is one hundredth, which takes 8,639,999 to 8,640,000, a full day, and so back to 0.
  WaitMs(10);
  EXPECT_EQ(pc::TimeOfDayHundredths(), 0u) << "midnight wraps";
}

using Video = MachineTest;

TEST_F(Video, Mode13hClearsTheScreenAndSetsDefaultColours) {
  // Dirties a pixel and a colour register first, so that the checks show the mode change itself
  // resets both.
  FrameBuffer[1234] = 9;
  SetDacColor(7, 1, 2, 3);
  SetVideoMode(0x13);
  EXPECT_TRUE(std::all_of(FrameBuffer, FrameBuffer + kFrameBufferSize, [](uint8_t p) { return p == 0; }));
  EXPECT_EQ(pc::machine.dac[7][0], 42);
  EXPECT_EQ(pc::machine.dac[15][2], 63);
  // Values are cut to their low 6 bits, not limited to the maximum: 255 becomes 63, but 64 becomes
  // 0.
  SetDacColor(200, 255, 64, 63);
  EXPECT_EQ(pc::machine.dac[200][0], 63) << "registers hold 6 bits";
  EXPECT_EQ(pc::machine.dac[200][1], 0);
}

}  // namespace
