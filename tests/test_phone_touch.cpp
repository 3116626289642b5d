// The phone in the picture as a control, shared by the window and the page: where its keys are, what
// they press, and how a swipe on the LCD becomes one press of a cursor key.
#include <gtest/gtest.h>

#include <vector>

#include "hosts/shared/phone_touch.h"

namespace {

using phonetouch::Part;
using phonetouch::Pointer;

TEST(PhoneTouch, PartsAreWhereThePicturesDrawThem) {
  const struct {
    double x, y;
    Part part;
  } cases[] = {
      {75, 162, Part::kLeftSoftKey},   {38.5, 162, Part::kLeftSoftKey},
      {244, 162, Part::kRightSoftKey}, {281.5, 162, Part::kRightSoftKey},
      {160, 168, Part::kCentreKey},    {160, 152, Part::kCentreKey},
      {125, 160, Part::kNone},   // between the left soft key and the centre key
      {160, 147.5, Part::kLcd},  // the lens's last row, just above the centre key
      {135, 152, Part::kNone},   // the centre key's box corner lies outside its ellipse
      {36, 149, Part::kNone},    // the soft key's rounded corner, even with a finger's slack
      {150, 80, Part::kLcd},           {50, 17, Part::kLcd},
      {266.9, 147.9, Part::kLcd},      {49, 80, Part::kNone},
      {10, 190, Part::kNone},          {-5, -5, Part::kNone},
      {320, 200, Part::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(phonetouch::PartAt(c.x, c.y), c.part) << c.x << ", " << c.y;
  EXPECT_EQ(phonetouch::KeyOf(Part::kLeftSoftKey), pc::key::kEnter);
  EXPECT_EQ(phonetouch::KeyOf(Part::kRightSoftKey), pc::key::kEsc);
  EXPECT_EQ(phonetouch::KeyOf(Part::kCentreKey), pc::key::kUp);
  EXPECT_EQ(phonetouch::KeyOf(Part::kLcd), 0);
  EXPECT_EQ(phonetouch::KeyOf(Part::kNone), 0);
  // The pressed look covers the key as drawn, without the slack a finger gets.
  EXPECT_TRUE(phonetouch::OnDrawnKey(Part::kLeftSoftKey, 75, 162));
  EXPECT_FALSE(phonetouch::OnDrawnKey(Part::kLeftSoftKey, 37.5, 162)) << "in the slack";
  EXPECT_FALSE(phonetouch::OnDrawnKey(Part::kLeftSoftKey, 38.5, 151.5)) << "the rounded corner";
  EXPECT_TRUE(phonetouch::OnDrawnKey(Part::kCentreKey, 160, 152));
  EXPECT_FALSE(phonetouch::OnDrawnKey(Part::kCentreKey, 160, 150.5));
  EXPECT_FALSE(phonetouch::OnDrawnKey(Part::kRightSoftKey, 75, 162)) << "another key";
  EXPECT_FALSE(phonetouch::OnDrawnKey(Part::kLcd, 150, 80));
}

std::vector<std::pair<pc::PcKey, bool>> Flat(const std::vector<phonetouch::KeyChange>& changes) {
  std::vector<std::pair<pc::PcKey, bool>> out;
  for (const auto& c : changes) out.push_back({c.key, c.down});
  return out;
}
using Changes = std::vector<std::pair<pc::PcKey, bool>>;

TEST(PhoneTouch, AKeyIsHeldFromPressToReleaseAndDrawnPressedMeanwhile) {
  Pointer p;
  EXPECT_EQ(Flat(p.Down(75, 162)), (Changes{{pc::key::kEnter, true}}));
  EXPECT_EQ(p.Pressed(), Part::kLeftSoftKey);
  EXPECT_EQ(Flat(p.Move(120, 100)), Changes{}) << "a key's press does not swipe";
  EXPECT_EQ(Flat(p.Up()), (Changes{{pc::key::kEnter, false}}));
  EXPECT_EQ(p.Pressed(), Part::kNone);
  EXPECT_EQ(Flat(p.Up()), Changes{}) << "a second release, or a cancel after it, is nothing";
  // A press that never saw its release (a lost pointer-up) lets its key go before the next one.
  p.Down(160, 168);
  EXPECT_EQ(Flat(p.Down(244, 162)), (Changes{{pc::key::kUp, false}, {pc::key::kEsc, true}}));
  EXPECT_EQ(Flat(p.Down(10, 190)), (Changes{{pc::key::kEsc, false}})) << "off the keys: nothing pressed";
}

TEST(PhoneTouch, OneSwipeOnTheLcdIsOnePressInItsDirection) {
  const struct {
    double dx, dy;
    pc::PcKey key;  // 0: no press
  } cases[] = {
      {0, -12, pc::key::kUp},
      {0, 30, pc::key::kDown},
      {-15, 3, pc::key::kLeft},
      {20, -9, pc::key::kRight},
      {0, -11.5, 0},  // too short
      {12, 12, 0},    // diagonal: no direction wins by two to one
      {-14, 8, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
    Pointer p;
    EXPECT_EQ(Flat(p.Down(150, 80)), Changes{});
    EXPECT_EQ(p.Pressed(), Part::kNone);
    const Changes got = Flat(p.Move(150 + c.dx, 80 + c.dy));
    EXPECT_EQ(got, c.key ? (Changes{{c.key, true}, {c.key, false}}) : Changes{});
    // Moving on in any direction gives nothing more until the finger lifts.
    if (c.key) {
      EXPECT_EQ(Flat(p.Move(150 - 3 * c.dx, 80 - 3 * c.dy)), Changes{});
    }
    EXPECT_EQ(Flat(p.Up()), Changes{});
  }
  Pointer p;
  p.Down(150, 80);
  p.Move(150, 60);
  p.Up();
  p.Down(150, 80);
  EXPECT_EQ(Flat(p.Move(170, 80)), (Changes{{pc::key::kRight, true}, {pc::key::kRight, false}}))
      << "a new swipe after the lift";
  EXPECT_EQ(Flat(Pointer().Move(0, 50)), Changes{}) << "a move with nothing pressed";
}

}  // namespace
