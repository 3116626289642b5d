// The phone in the picture as a control, for touch screens and mice: its LCD takes swipes (one swipe,
// one press of the cursor key in its direction), its left soft key is Enter, its right soft key Esc and
// its centre key Up. Positions are in the picture's own pixels (320 x 200), whatever its size on screen.
#pragma once
#include <vector>

#include "platform/machine_state.h"

namespace phonetouch {

enum class Part { kNone, kLcd, kLeftSoftKey, kCentreKey, kRightSoftKey };

struct Box {
  int x1, y1, x2, y2;  // inclusive
};

// The part of the phone at (x, y); the keys by their drawn shapes, the LCD by its lens.
Part PartAt(double x, double y);
// Whether (x, y) lies on a key as drawn, without the touch's slack: where the pressed look goes.
bool OnDrawnKey(Part part, double x, double y);
// The rectangle a key or the LCD is drawn in.
Box BoxOf(Part part);
// The PC key a phone key stands for (0 for the LCD and for nothing).
pc::PcKey KeyOf(Part part);

struct KeyChange {
  pc::PcKey key;
  bool down;
};

// One pointer (a finger or the mouse button) from its press to its release.
class Pointer {
 public:
  // A swipe is this far in picture pixels along its main direction, and at least twice as far
  // along it as across.
  static constexpr double kSwipeDistance = 12;

  std::vector<KeyChange> Down(double x, double y);
  std::vector<KeyChange> Move(double x, double y);
  // Up, or the pointer was taken away (a cancelled touch): a held key goes up.
  std::vector<KeyChange> Up();
  // The key drawn pressed, or kNone.
  Part Pressed() const { return held_; }

 private:
  bool active_ = false;
  bool onLcd_ = false;
  bool swiped_ = false;
  double startX_ = 0, startY_ = 0;
  Part held_ = Part::kNone;
};

}  // namespace phonetouch
