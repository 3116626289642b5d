// The phone's keys and LCD as the pictures draw them (tools/pictures/phone.cpp): two soft keys as
// rounded rectangles, the centre key as the ellipse filling its box, the LCD inside its lens.
#include "hosts/shared/phone_touch.h"

#include <cmath>

namespace phonetouch {
namespace {

// Maps points of the picture to parts of the phone, and one pointer's press, moves and release to
// key changes. Down finds the part under the point: a phone key goes down and stays held until Up,
// while a press on the LCD only records where it began, for Move to measure a swipe from. The
// caller must deliver the returned changes in order.
constexpr Box kLeftSoftKey{38, 151, 112, 174}, kRightSoftKey{207, 151, 281, 174},
    kCentreKey{134, 151, 185, 184};
constexpr Box kLens{50, 17, 266, 147};
// A finger is wider than a pixel: the keys take touches this many pixels round their drawn shape.
constexpr double kSlack = 3;

bool InRoundedBox(double x, double y, const Box& b, double radius, double slack = kSlack) {
  // The box is inclusive, so its last pixel ends at x2 + 1. With the slack, the left soft key
  // takes x from 35 up to 116 and y from 148 up to 178.
  const double x1 = b.x1 - slack, y1 = b.y1 - slack, x2 = b.x2 + 1 + slack, y2 = b.y2 + 1 + slack;
  if (x < x1 || x >= x2 || y < y1 || y >= y2) return false;
  const double r = radius + slack;
  // The nearest point of the box shrunk by r; only near a corner do both coordinates differ. At
  // (36, 149) on the left soft key it is (45, 158), and 81 + 81 > 100 puts the point outside.
  const double cx = std::fmin(std::fmax(x, x1 + r), x2 - r), cy = std::fmin(std::fmax(y, y1 + r), y2 - r);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

bool InEllipse(double x, double y, const Box& b, double slack = kSlack) {
  // The centre key is drawn with half-axes 26 and 17 about (160, 168); the slack makes them 29 and
  // 20.
  const double rx = (b.x2 + 1 - b.x1) / 2.0 + slack, ry = (b.y2 + 1 - b.y1) / 2.0 + slack;
  const double dx = (x - (b.x1 + b.x2 + 1) / 2.0) / rx, dy = (y - (b.y1 + b.y2 + 1) / 2.0) / ry;
  return dx * dx + dy * dy <= 1;
}

}  // namespace

Part PartAt(double x, double y) {
  if (InEllipse(x, y, kCentreKey)) return Part::kCentreKey;
  if (InRoundedBox(x, y, kLeftSoftKey, 7)) return Part::kLeftSoftKey;
  if (InRoundedBox(x, y, kRightSoftKey, 7)) return Part::kRightSoftKey;
  // The lens gets no slack. It ends at y = 148, just where the widened keys begin, so a larger
  // kSlack would let the keys, tested first, take touches from the LCD's lower edge.
  if (x >= kLens.x1 && x < kLens.x2 + 1 && y >= kLens.y1 && y < kLens.y2 + 1) return Part::kLcd;
  return Part::kNone;
}

bool OnDrawnKey(Part part, double x, double y) {
  switch (part) {
    case Part::kLeftSoftKey:
      return InRoundedBox(x, y, kLeftSoftKey, 7, 0);
    case Part::kRightSoftKey:
      return InRoundedBox(x, y, kRightSoftKey, 7, 0);
    case Part::kCentreKey:
      return InEllipse(x, y, kCentreKey, 0);
    case Part::kLcd:
    case Part::kNone:
      break;
  }
  return false;
}

Box BoxOf(Part part) {
  switch (part) {
    case Part::kLcd:
      return kLens;
    case Part::kLeftSoftKey:
      return kLeftSoftKey;
    case Part::kCentreKey:
      return kCentreKey;
    case Part::kRightSoftKey:
      return kRightSoftKey;
    case Part::kNone:
      break;
  }
  // Inclusive bounds with x2 below x1 make an empty box.
  return {0, 0, -1, -1};
}

pc::PcKey KeyOf(Part part) {
  switch (part) {
    case Part::kLeftSoftKey:
      return pc::key::kEnter;
    case Part::kRightSoftKey:
      return pc::key::kEsc;
    case Part::kCentreKey:
      return pc::key::kUp;
    case Part::kLcd:
    case Part::kNone:
      break;
  }
  return 0;
}

std::vector<KeyChange> Pointer::Down(double x, double y) {
  // A press that arrives without the last one's release lets the old key go first, so no key stays
  // stuck down.
  std::vector<KeyChange> changes = Up();
  const Part part = PartAt(x, y);
  active_ = true;
  startX_ = x;
  startY_ = y;
  onLcd_ = part == Part::kLcd;
  swiped_ = false;
  if (const pc::PcKey key = KeyOf(part)) {
    held_ = part;
    changes.push_back({key, true});
  }
  return changes;
}

std::vector<KeyChange> Pointer::Move(double x, double y) {
  if (!active_ || !onLcd_ || swiped_) return {};
  const double dx = x - startX_, dy = y - startY_;
  const double along = std::fmax(std::fabs(dx), std::fabs(dy)),
               across = std::fmin(std::fabs(dx), std::fabs(dy));
  // A move of (14, 6) counts, as 14 >= 12 and 14 >= 2 * 6; (14, 8) does not, but a later move
  // still may.
  if (along < kSwipeDistance || along < 2 * across) return {};
  // Stays set until the next Down, so a longer drag gives no second press.
  swiped_ = true;
  const pc::PcKey key = std::fabs(dx) > std::fabs(dy) ? (dx > 0 ? pc::key::kRight : pc::key::kLeft)
                                                      : (dy > 0 ? pc::key::kDown : pc::key::kUp);
  // Both changes come at once and held_ stays kNone, so Up has nothing to release after a swipe.
  return {{key, true}, {key, false}};
}

std::vector<KeyChange> Pointer::Up() {
  std::vector<KeyChange> changes;
  // Releases the key that went down, even if the pointer has since slid off it. A second Up gives
  // no changes.
  if (held_ != Part::kNone) changes.push_back({KeyOf(held_), false});
  held_ = Part::kNone;
  active_ = false;
  return changes;
}

}  // namespace phonetouch
