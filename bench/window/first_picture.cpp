// first_picture: how long a window program takes from its start to its first picture.
//
//   first_picture TIMEOUT_S PROGRAM [ARGS...]
//
// Starts PROGRAM and watches the X display for the first window it maps; from then on it reads the
// pixel at the window's centre every half millisecond until it is no longer black. Prints
// "first picture: MS ms" (from just before the start) and the program's process id, and leaves the
// program running; exit 1 when no picture came before the timeout.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

bool gone = false;  // an X error came: the window went away under us

int OnError(Display*, XErrorEvent*) {
  gone = true;
  return 0;
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: first_picture TIMEOUT_S PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  const double timeoutMs = std::atof(argv[1]) * 1000;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fputs("first_picture: no display\n", stderr);
    return 2;
  }
  XSetErrorHandler(OnError);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    std::perror("first_picture: exec");
    _exit(127);
  }
  // The window mapped last; a program may map one, destroy it and map another (a renderer that
  // recreates it), so errors about a window that has gone are expected and only restart the watch.
  Window window = 0;
  bool shown = false;
  while (!shown && MsSince(start) < timeoutMs) {
    while (XPending(display)) {
      XEvent e;
      XNextEvent(display, &e);
      if (e.type == MapNotify) window = e.xmap.window;
      if (e.type == DestroyNotify && e.xdestroywindow.window == window) window = 0;
    }
    if (window) {
      gone = false;
      XWindowAttributes a;
      if (XGetWindowAttributes(display, window, &a) && !gone && a.map_state == IsViewable) {
        if (XImage* image = XGetImage(display, window, a.width / 2, a.height / 2, 1, 1, AllPlanes, ZPixmap)) {
          shown = !gone && XGetPixel(image, 0, 0) != 0;
          XDestroyImage(image);
        }
      }
    }
    if (!shown) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  const double ms = MsSince(start);
  XCloseDisplay(display);
  if (!shown) {
    std::fprintf(stderr, "first_picture: no picture within %.0f ms\n", timeoutMs);
    return 1;
  }
  std::printf("first picture: %.1f ms\npid: %d\n", ms, static_cast<int>(pid));
  std::fflush(stdout);
  return 0;
}
