// Game controllers as keys. Each pad button (and each direction of the left stick, which acts as the
// d-pad) sends its PC key as a press and a release, like a key of the keyboard, so the emulated
// keyboard's typematic repeat applies to a held button as to a held key.
#include "hosts/sdl/sdl_pad.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/sdl/sdl_clock.h"
#include "hosts/sdl/sdl_settings.h"

namespace sdlhost {
namespace {

// The stick counts as pushed past this much of its travel, and as back when under the second.
constexpr int kStickPress = 16000, kStickRelease = 8000;

// What can send a key: the buttons, then the stick's four directions.
constexpr int kStickUp = SDL_CONTROLLER_BUTTON_MAX, kStickDown = kStickUp + 1, kStickLeft = kStickUp + 2,
              kStickRight = kStickUp + 3, kSources = kStickUp + 4;

// One open controller and what it holds down. Each source has its own slot in sent: the key it
// pressed, or 0 when it is up. A release sends the key from the slot instead of looking up the
// binding again, so a binding changed in between cannot leave the old key down.
struct Pad {
  SDL_GameController* controller = nullptr;
  SDL_JoystickID id = -1;
  pc::PcKey sent[kSources] = {};
  int stickX = 0, stickY = 0;  // -1, 0, 1
};

bool opened = false;
std::vector<std::unique_ptr<Pad>> pads;

Pad* Find(SDL_JoystickID id) {
  for (auto& p : pads)
    if (p->id == id) return p.get();
  return nullptr;
}

// The PC key bound to a button; the first matching binding wins, and 0 means that the button sends
// nothing.
pc::PcKey BoundKey(SDL_GameControllerButton button) {
  for (const PadBinding& b : CurrentSettings().pad)
    if (b.button == button) return b.key;
  return 0;
}

// All key traffic of the pads goes through here, from buttons, the stick and Release alike. A
// press fills the source's slot and a release empties it, so every queued press is matched by at
// most one release of the same key.
void Source(Pad& pad, int source, bool down) {
  pc::PcKey& sent = pad.sent[source];
  if (down) {
    // A repeated press of a source that is already down must not queue a second press.
    if (sent) return;
    SDL_GameControllerButton button = static_cast<SDL_GameControllerButton>(source);
    // The stick's directions borrow the d-pad's bindings but keep slots of their own, so letting
    // the stick go does not clear the slot of a d-pad button.
    if (source == kStickUp) button = SDL_CONTROLLER_BUTTON_DPAD_UP;
    if (source == kStickDown) button = SDL_CONTROLLER_BUTTON_DPAD_DOWN;
    if (source == kStickLeft) button = SDL_CONTROLLER_BUTTON_DPAD_LEFT;
    if (source == kStickRight) button = SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
    sent = BoundKey(button);
    if (sent) QueueKey(sent, true);
  } else if (sent) {
    QueueKey(sent, false);
    sent = 0;
  }
}

// The stick's position on one axis as -1, 0 or 1, with some hysteresis so a stick held near the
// threshold does not chatter.
int StickDirection(int previous, int value) {
  // From rest, 15000 still gives 0 and 16000 gives 1. After that 9000 keeps 1, and 8000 drops back
  // to 0. A jump from one side to beyond the other threshold gives the new direction directly.
  if (value <= -kStickPress) return -1;
  if (value >= kStickPress) return 1;
  if (previous < 0 && value < -kStickRelease) return -1;
  if (previous > 0 && value > kStickRelease) return 1;
  return 0;
}

void Stick(Pad& pad, bool horizontal, int value) {
  int& now = horizontal ? pad.stickX : pad.stickY;
  const int next = StickDirection(now, value);
  // Axis events also come for small movements; those that leave the direction unchanged send
  // nothing.
  if (next == now) return;
  const int negative = horizontal ? kStickLeft : kStickUp, positive = horizontal ? kStickRight : kStickDown;
  // The old direction is released before the new one is pressed, so a flick from left to right
  // does not hold both keys of the axis at once.
  if (now < 0) Source(pad, negative, false);
  if (now > 0) Source(pad, positive, false);
  now = next;
  if (now < 0) Source(pad, negative, true);
  if (now > 0) Source(pad, positive, true);
}

void Release(Pad& pad) {
  for (int s = 0; s < kSources; s++) Source(pad, s, false);
  // With the directions back at 0, a stick that is still pushed presses its key again on its next
  // axis event past the press threshold. A held button needs a new press event.
  pad.stickX = pad.stickY = 0;
}

void Add(int deviceIndex) {
  SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
  if (!c) return;
  // The device index serves just to open the controller, as it can shift when devices come and go.
  // Later events carry the instance id, so that is what is stored.
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
  if (Find(id)) {
    SDL_GameControllerClose(c);  // already open: the close keeps SDL's count right
    return;
  }
  auto pad = std::make_unique<Pad>();
  pad->controller = c;
  pad->id = id;
  pads.push_back(std::move(pad));
}

void Remove(SDL_JoystickID id) {
  for (size_t i = 0; i < pads.size(); i++)
    if (pads[i]->id == id) {
      // Keys go up before the pad is erased, since the record of what it holds goes with it.
      // Without this, unplugging a pad with a button down would leave the key held.
      Release(*pads[i]);
      SDL_GameControllerClose(pads[i]->controller);
      pads.erase(pads.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

// ---- The test hook ---------------------------------------------------------------------------------

struct TestPad {
  std::string path;
  // How many bytes of the file have been taken so far; the next poll starts there.
  std::streamoff read = 0;
  // Text after the last newline, kept until the rest of its line is written.
  std::string partial;
  SDL_Joystick* joystick = nullptr;
  int deviceIndex = -1;
};
TestPad* testPad = nullptr;

void TestCommand(const std::string& line) {
  std::istringstream in(line);
  std::string verb, name;
  int value = 0;
  in >> verb;
  if (verb == "attach" && !testPad->joystick) {
    testPad->deviceIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                                     SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    if (testPad->deviceIndex >= 0) testPad->joystick = SDL_JoystickOpen(testPad->deviceIndex);
    if (!testPad->joystick) std::fprintf(stderr, "korvo: test pad: %s\n", SDL_GetError());
  } else if (verb == "detach" && testPad->joystick) {
    const SDL_JoystickID id = SDL_JoystickInstanceID(testPad->joystick);
    SDL_JoystickClose(testPad->joystick);
    testPad->joystick = nullptr;
    // Detaching wants a device index, which may have changed since the attach, so the device is
    // found again by its instance id.
    for (int i = 0; i < SDL_NumJoysticks(); i++)
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
  } else if (verb == "button" && testPad->joystick && in >> name >> value) {
    SDL_JoystickSetVirtualButton(testPad->joystick, SDL_GameControllerGetButtonFromString(name.c_str()),
                                 static_cast<Uint8>(value));
  } else if (verb == "axis" && testPad->joystick && in >> name >> value) {
    SDL_JoystickSetVirtualAxis(testPad->joystick, SDL_GameControllerGetAxisFromString(name.c_str()),
                               static_cast<Sint16>(value));
  } else if (!verb.empty()) {
    // Also reached by a second attach, by any command that needs a pad when none is attached, and
    // by button or axis without a readable name and number. Blank lines pass silently.
    std::fprintf(stderr, "korvo: test pad: cannot do \"%s\"\n", line.c_str());
  }
}

}  // namespace

bool OpenPads() {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
  // Set only after SDL has started, so ClosePads does nothing when the start failed.
  opened = true;
  SDL_GameControllerEventState(SDL_ENABLE);
  if (const char* path = std::getenv("KORVO_TEST_PAD"); path && *path) {
    testPad = new TestPad;
    testPad->path = path;
  }
  // Controllers present at the start come as device-added events too.
  return true;
}

void ClosePads() {
  if (!opened) return;
  // Controllers and the test joystick are closed before the subsystem that owns them is shut down.
  for (auto& p : pads) SDL_GameControllerClose(p->controller);
  pads.clear();
  if (testPad) {
    if (testPad->joystick) SDL_JoystickClose(testPad->joystick);
    delete testPad;
    testPad = nullptr;
  }
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  opened = false;
}

bool IsPadInput(const SDL_Event& e) {
  return e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONUP ||
         e.type == SDL_CONTROLLERAXISMOTION;
}

bool HandlePadEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
      // In the added event, which is a device index; in the removed event and the input events it
      // is an instance id.
      Add(e.cdevice.which);
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      Remove(e.cdevice.which);
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      // The button number indexes sent, and numbers from SDL_CONTROLLER_BUTTON_MAX on belong to
      // the stick, so larger ones are dropped. Events from an unknown pad are consumed without
      // effect.
      if (Pad* pad = Find(e.cbutton.which); pad && e.cbutton.button < SDL_CONTROLLER_BUTTON_MAX)
        Source(*pad, e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN);
      return true;
    case SDL_CONTROLLERAXISMOTION:
      if (Pad* pad = Find(e.caxis.which)) {
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) Stick(*pad, true, e.caxis.value);
        // SDL's vertical axis grows downwards, which is why Stick takes a negative value as up.
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) Stick(*pad, false, e.caxis.value);
      }
      return true;
    default:
      return false;
  }
}

void ReleasePadKeys() {
  for (auto& p : pads) Release(*p);
}

bool TestPadOn() { return testPad != nullptr; }

void PollTestPad() {
  if (!testPad) return;
  std::ifstream in(testPad->path, std::ios::binary);
  // The file may not exist yet; the next poll tries again.
  if (!in) return;
  in.seekg(testPad->read);
  std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  testPad->read += static_cast<std::streamoff>(chunk.size());
  testPad->partial += chunk;
  // Runs the complete lines and keeps the rest: after "attach" and a newline followed by "but",
  // attach is carried out and "but" waits in partial for the next poll.
  for (size_t end; (end = testPad->partial.find('\n')) != std::string::npos;) {
    const std::string line = testPad->partial.substr(0, end);
    testPad->partial.erase(0, end + 1);
    TestCommand(line);
  }
}

}  // namespace sdlhost
