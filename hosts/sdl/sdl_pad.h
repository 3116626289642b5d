// Game controllers: buttons and the left stick as PC keys, by the settings' pad bindings (the d-pad
// and the stick as the cursor keys, A and Start as Enter, B and Back as Esc by default). Controllers
// may come and go while the game runs.
#pragma once
#include <SDL2/SDL.h>

namespace sdlhost {

// Starts SDL's game controller support; false (and the game goes on without pads) when it cannot.
bool OpenPads();
void ClosePads();
// Takes a controller event (device added or removed, button, axis); false for any other event.
bool HandlePadEvent(const SDL_Event& e);
// Whether the event is a controller's button or axis (input that is dropped while the window is away).
bool IsPadInput(const SDL_Event& e);
// Lets go of every PC key a pad holds down.
void ReleasePadKeys();

// Test hook: with KORVO_TEST_PAD naming a file, each pump reads the lines added to it and drives a
// virtual controller: "attach", "detach", "button NAME 0|1", "axis NAME VALUE" (SDL's button and axis
// names). Nothing happens without the variable.
void PollTestPad();
// Whether the test hook is on, so that waits end often enough to read its file.
bool TestPadOn();

}  // namespace sdlhost
