// The speaker effects as exact sequences in machine time, and when they play.
#include "game/end.h"
#include "game/game_state.h"
#include "shell/settings.h"
#include "sound/effects.h"
#include "support.h"

namespace {

using headless::SpeakerChange;

std::vector<SpeakerChange> Log() { return headless::SpeakerLog(); }
constexpr uint16_t Divisor(int hz) { return static_cast<uint16_t>(pc::kTimerHz / hz); }

using Sound = test::MachineTest;

TEST_F(Sound, EatBeepIs5000HzFor30Ms) {
  WaitMs(7);
  EatBeep();
  ASSERT_EQ(Log().size(), 2u);
  EXPECT_EQ(Log()[0].timeUs, 7000u);
  EXPECT_EQ(Log()[0].divisor, Divisor(5000));
  EXPECT_EQ(Log()[1].timeUs, 37000u);
  EXPECT_EQ(Log()[1].divisor, 0);
}

TEST_F(Sound, LoseBuzzAlternates1580And140HzEveryMillisecondFor120Ms) {
  LoseBuzz();
  ASSERT_EQ(Log().size(), 121u);
  for (size_t i = 0; i < 120; i++) {
    EXPECT_EQ(Log()[i].timeUs, i * 1000);
    EXPECT_EQ(Log()[i].divisor, i % 2 == 0 ? Divisor(1580) : Divisor(140));
  }
  EXPECT_EQ(Log()[120].timeUs, 120000u);
  EXPECT_EQ(Log()[120].divisor, 0);
}

TEST_F(Sound, RecordFanfareIs400HzFor180MsThen600HzFor600Ms) {
  RecordFanfare();
  const std::vector<SpeakerChange> expected = {{0, Divisor(400)}, {180000, Divisor(600)}, {780000, 0}};
  ASSERT_EQ(Log().size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(Log()[i].timeUs, expected[i].timeUs);
    EXPECT_EQ(Log()[i].divisor, expected[i].divisor);
  }
  EXPECT_EQ(pc::machine.port61 & 3, 0) << "silent afterwards";
}

TEST_F(Sound, EndOfGameSoundsFollowSoundOnAndTheRecord) {
  SetVideoMode(0x13);
  const struct {
    bool soundOn;
    int16_t score;
    uint16_t firstDivisor;  // 0: no sound at all
    uint64_t keyTakenMs;    // the screens follow at once without sound
  } cases[] = {
      {true, 150, Divisor(400), 780},  // a record: the fanfare, no buzz
      {true, 10, Divisor(1580), 120},  // no record: the buzz
      {false, 150, 0, 0},
      {false, 10, 0, 0},
  };
  for (const auto& c : cases) {
    headless::Start();
    StartPlatform();
    SetVideoMode(0x13);
    std::remove("Top.dat");  // the best score is 99
    SoundOn = c.soundOn;
    Score = c.score;
    headless::Press(0, {pc::key::kEnter}, 2000);
    Run(EndGame);
    const auto log = Log();
    if (c.firstDivisor == 0) {
      EXPECT_TRUE(log.empty());
    } else {
      ASSERT_FALSE(log.empty());
      EXPECT_EQ(log.front().divisor, c.firstDivisor);
      EXPECT_EQ(log.back().divisor, 0);
      for (const auto& change : log) EXPECT_NE(change.divisor, c.score > 99 ? Divisor(1580) : Divisor(400));
    }
    // The top score screen adds its own 200 ms before it reads a key.
    EXPECT_EQ(test::NowMs(), c.keyTakenMs + (c.score > 99 ? 200 : 0));
  }
}

}  // namespace
