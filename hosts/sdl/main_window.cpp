// korvo: the game in a window, with the keyboard and the PC speaker, on the SDL host.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "hosts/sdl/sdl_host.h"
#include "platform/machine_state.h"
#include "platform/screen_image.h"
#include "shell/program.h"

#ifndef KORVO_VERSION
#define KORVO_VERSION "0"
#endif

namespace {

constexpr char kUsage[] = "usage: korvo [--help | --version]\n";

// The local time of day, which the program's random numbers are seeded from.
uint32_t TimeOfDayHundredths() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 +
                               now.tv_nsec / 10'000'000);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
      std::printf("Korvo Snake in a window: arrow keys steer, Enter chooses and pauses, Esc leaves. %s",
                  kUsage);
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::printf("korvo %s\n", KORVO_VERSION);
      return 0;
    }
    std::fprintf(stderr, "korvo: unknown argument \"%s\"\n%s", argv[1], kUsage);
    return 2;
  }

  std::string error;
  if (!sdlhost::Start(&error)) {
    std::fprintf(stderr, "korvo: cannot open a window: %s; korvo-headless runs the game without one\n",
                 error.c_str());
    return 1;
  }
  pc::ResetMachine(TimeOfDayHundredths());
  int code = 0;
  try {
    RunProgram();
  } catch (const pc::ProgramExit& exit) {
    code = exit.code;
  }
  // An end between platform calls (the window closed, a signal) leaves the last "Top.dat" whole.
  pc::AbandonOpenFiles();
  if (pc::machine.videoMode == 0x03) {
    std::fputs(pc::TextScreenUtf8(isatty(STDOUT_FILENO)).c_str(), stdout);
    std::fflush(stdout);
  }
  // The closing screen (or a run-time error's message) stays until the player has read it; an end by
  // Ctrl-Break, a closed window or a signal is immediate.
  if (code != 255 && !sdlhost::Interrupted()) sdlhost::HoldLastScreen();
  // A signal, even one that comes while the closing screen waits, ends the program as Ctrl-Break does.
  if (sdlhost::Signalled()) code = 255;
  sdlhost::Stop();
  return code;
}
