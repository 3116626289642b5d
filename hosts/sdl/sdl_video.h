// The SDL host's window: the machine's screen shown sharp and in a VGA monitor's 4:3 shape.
#pragma once
#include <cstdint>
#include <string>

namespace sdlhost {

bool OpenVideo(std::string* error);
void CloseVideo();
// Whether the machine's screen differs from what the window shows (or the window needs a redraw).
bool FrameChanged();
// Draws the machine's screen into the window now (may wait for the display's refresh when vsync is on).
void Present();
// The window must be drawn again: it was resized, exposed, or its render targets were lost.
void MarkDirty();
void ToggleFullscreen();
// The window's title: the game's name, then suffix (" (replay at 2x)").
void SetTitle(const std::string& suffix);
// The phone's keys drawn pressed (a mask of 1 << phonetouch::Part), over the picture.
void SetPressedKeys(int mask);
// A point of the window (in its coordinates, as mouse events give them) in the picture's 320 x 200 pixels.
bool WindowToPicture(double windowX, double windowY, double* x, double* y);
// Whether the window is minimised or hidden (or, when focusCounts, has no keyboard focus).
bool WindowAway(bool focusCounts);
// One refresh of the display the window is on.
uint64_t RefreshPeriodUs();
// The file descriptor of the connection to an X server, or -1 (another display system).
int DisplayConnection();
// On X11, lost runs (with the display's name) when the connection to the display server breaks. It is
// called from inside Xlib, on the thread that met the break, and must not return there.
void WatchDisplay(void (*lost)(const char* display));

}  // namespace sdlhost
