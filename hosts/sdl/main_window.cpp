// korvo: the game in a window, with the keyboard and the PC speaker, on the SDL host.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>

#include "hosts/headless/replay_check.h"
#include "hosts/sdl/sdl_clock.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/sdl_recorder.h"
#include "hosts/sdl/sdl_replay.h"
#include "hosts/sdl/sdl_settings.h"
#include "hosts/sdl/sdl_video.h"
#include "platform/host.h"
#include "platform/machine_state.h"
#include "platform/screen_image.h"
#include "shell/program.h"

#ifndef KORVO_VERSION
#define KORVO_VERSION "0"
#endif

namespace {

constexpr char kUsage[] =
    "usage: korvo [-h | --help] [-V | --version] [--print-config] [--record FILE]\n"
    "             [--replay FILE [--speed X]]\n";

constexpr char kHelp[] =
    "Korvo Snake: a snake game on the green LCD of a mobile phone, in a window.\n"
    "\n"
    "Options:\n"
    "  -h, --help        show this help and exit\n"
    "  -V, --version     show the version and exit\n"
    "  --print-config    show the settings in effect, as a settings file, and exit\n"
    "  --record FILE     record the session to FILE instead of the replay directory\n"
    "  --replay FILE     play a recording (the player's keys wait; its file results come from the\n"
    "                    recording, so Top.dat is left alone); when it runs out, the game goes on\n"
    "                    live, and this session's recording starts with the replayed part\n"
    "  --speed X         the replay's speed, 0.25 to 16 (default 1)\n"
    "\n"
    "Keys of the game:\n"
    "  cursor keys, keypad 8 2 4 6    steer the snake; move the menu bar\n"
    "  Enter                          choose a menu item; pause a game (any key goes on)\n"
    "  Esc                            end a game; on the menu go to Shut Down, where Esc leaves\n"
    "  Ctrl+Break, Ctrl+Scroll Lock   the PC's Ctrl-Break: ends the program at its next check\n"
    "  game controller                d-pad and left stick as the cursor keys, A and Start as\n"
    "                                 Enter, B and Back as Esc\n"
    "Keys the window keeps (the game never sees them):\n"
    "  Alt+Enter, F11                 full screen and back\n"
    "  F12                            save a screenshot (PNG, 320x200) in $XDG_PICTURES_DIR/korvo\n"
    "                                 or the current directory; says where on standard output\n"
    "  F10                            mute and unmute\n"
    "A minimised window freezes the game until it comes back.\n"
    "\n"
    "Files:\n"
    "  $XDG_STATE_HOME/korvo/replays (by default ~/.local/state/korvo/replays): a recording of\n"
    "           every session, the 50 newest kept, and record-SCORE-DATE.replay for each new top\n"
    "           score; korvo-headless --script FILE replays one exactly\n"
    "  Top.dat  the best score, in the current directory (korvo-launch starts the game in\n"
    "           $XDG_DATA_HOME/korvo, by default ~/.local/share/korvo)\n"
    "  $XDG_CONFIG_HOME/korvo/korvo.toml (by default ~/.config/korvo/korvo.toml)\n"
    "           the window's settings: scaling, full screen, volume, pause when away, key and\n"
    "           pad bindings (see korvo --print-config); the game's level and sound stay its own\n"
    "\n"
    "Exit status: 0 after Shut Down; 255 after Ctrl-Break, a closed window, a lost display or a\n"
    "signal; a run-time error's code; 1 when no window can be opened; 2 for a wrong argument.\n"
    "korvo-headless runs the same game without a window (see korvo-headless --help).\n";

struct Options {
  std::string record;  // empty: the automatic recording
  std::string replay;  // empty: a live session
  double speed = 1;
  bool speedGiven = false;
};

bool ParseArgs(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    if ((arg == "--record" || arg == "--replay") && i + 1 < argc && argv[i + 1][0] != '\0') {
      (arg == "--record" ? o->record : o->replay) = argv[++i];
      continue;
    }
    if (arg == "--speed" && i + 1 < argc) {
      if (!sdlhost::ParseSpeed(argv[i + 1], &o->speed)) {
        std::fprintf(stderr, "korvo: --speed \"%s\": a number from 0.25 to 16\n%s", argv[i + 1], kUsage);
        return false;
      }
      o->speedGiven = true;
      i++;
      continue;
    }
    const bool known = arg == "-h" || arg == "--help" || arg == "-V" || arg == "--version" ||
                       arg == "--print-config" || arg == "--record" || arg == "--replay" || arg == "--speed";
    std::fprintf(stderr, "korvo: %s \"%s\"\n%s",
                 known ? "misplaced or incomplete argument" : "unknown argument", argv[i], kUsage);
    return false;
  }
  if (o->speedGiven && o->replay.empty()) {
    std::fprintf(stderr, "korvo: --speed is for a replay (--replay FILE)\n%s", kUsage);
    return false;
  }
  return true;
}

// The local time of day, which the program's random numbers are seeded from.
uint32_t TimeOfDayHundredths() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 +
                               now.tv_nsec / 10'000'000);
}

// The program has ended with code: the recording's last line, no half-made "Top.dat" (an end between
// platform calls, as by a closed window or a signal, leaves the last one whole), the closing text.
void EndSession(int code) {
  sdlhost::FinishRecording(HostNowUs(), code);
  pc::AbandonOpenFiles();
  if (pc::machine.videoMode == 0x03) {
    std::fputs(pc::TextScreenUtf8(isatty(STDOUT_FILENO)).c_str(), stdout);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A reader of standard output that went away must not end the program: the write fails, and the
  // program goes on to its own end and status.
  std::signal(SIGPIPE, SIG_IGN);
  if (argc == 2) {
    const std::string arg = argv[1];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (arg == "-V" || arg == "--version") {
      std::printf("korvo %s\n", KORVO_VERSION);
      return 0;
    }
    if (arg == "--print-config") {
      sdlhost::LoadSettings();
      std::fputs(sdlhost::SettingsText(sdlhost::CurrentSettings()).c_str(), stdout);
      return 0;
    }
  }
  Options options;
  if (!ParseArgs(argc, argv, &options)) return 2;

  sdlhost::LoadSettings();
  uint32_t startHundredths = TimeOfDayHundredths();
  std::string error;
  // A replay that cannot be read, or is of another format, runs nothing.
  sdlhost::Replay replay;
  if (!options.replay.empty()) {
    if (!sdlhost::LoadReplay(options.replay, &replay, &error)) {
      std::fprintf(stderr, "korvo: %s\n", error.c_str());
      return 2;
    }
    startHundredths = replay.startHundredths;
  }
  // A file asked for must be writable before anything runs; the automatic recording is only missed.
  if ((!options.record.empty() || sdlhost::CurrentSettings().record) &&
      !sdlhost::StartRecording(options.record, startHundredths, KORVO_VERSION, &error)) {
    if (!options.record.empty()) {
      std::fprintf(stderr, "korvo: cannot record to %s\n", error.c_str());
      return 2;
    }
    std::fprintf(stderr, "korvo: not recording this session: %s\n", error.c_str());
  }
  sdlhost::WatchInput(sdlhost::RecordKey, sdlhost::RecordClose);
  // A replay's file results come from the recording until the player takes over: what the replayed
  // session read and wrote never touches the player's own Top.dat.
  headless::ReplayCheck replayFiles(std::move(replay.files), replay.holdsFiles);
  replayFiles.onDiverge = [](const std::string& why) {
    std::fprintf(stderr, "korvo: the replay left its recording (%s); its files stay apart until it ends\n",
                 why.c_str());
  };
  sdlhost::WatchFiles(options.replay.empty() ? nullptr : &replayFiles);
  // The program's status once it has ended; until then a lost display ends it as a closed window.
  int ended = -1;
  sdlhost::WhenDisplayLost([&ended] {
    if (ended < 0) {
      sdlhost::TakeCloseNow();
      EndSession(ended = 255);
    }
    return sdlhost::Signalled() ? 255 : ended;
  });
  if (!sdlhost::Start(&error)) {
    std::fprintf(stderr, "korvo: cannot open a window: %s; korvo-headless runs the game without one\n",
                 error.c_str());
    return 1;
  }
  pc::ResetMachine(startHundredths);
  if (!options.replay.empty()) {
    char title[48];
    std::snprintf(title, sizeof title, " (replay at %gx)", options.speed);
    sdlhost::SetTitle(title);
    sdlhost::SetSpeed(options.speed);
    // When the recording runs out the game goes on live, at its own pace, in the player's hands.
    sdlhost::StartReplay(std::move(replay.inputs), [&replayFiles] {
      replayFiles.StopAnswering();
      sdlhost::SetSpeed(1);
      sdlhost::SetTitle("");
    });
  }
  int code = 0;
  try {
    RunProgram();
  } catch (const pc::ProgramExit& exit) {
    code = exit.code;
  }
  EndSession(code);
  ended = code;
  // The closing screen (or a run-time error's message) stays until the player has read it; an end by
  // Ctrl-Break, a closed window or a signal is immediate.
  if (code != 255 && !sdlhost::Interrupted()) sdlhost::HoldLastScreen();
  // A signal, even one that comes while the closing screen waits, ends the program as Ctrl-Break does.
  if (sdlhost::Signalled()) code = 255;
  sdlhost::Stop();
  return code;
}
