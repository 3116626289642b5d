// The page's entry points: a live run, a scripted run for the tests, the recording, the storage.
#include <emscripten.h>
#include <sys/stat.h>

#include <string>

#include "hosts/web/web_host.h"
#include "platform/host.h"
#include "platform/machine_state.h"
#include "shell/program.h"

namespace {

std::string text;  // the last string handed to the page

int Run(uint32_t startHundredths) {
  pc::ResetMachine(startHundredths);
  const int code = webhost::RunGuarded();
  // An end between platform calls leaves the last "Top.dat" whole.
  pc::AbandonOpenFiles();
  return code;
}

}  // namespace

extern "C" {

// Runs the program on the page's keys and clock until it ends; its exit code. The page has mounted the
// browser's storage as the current directory.
EMSCRIPTEN_KEEPALIVE int WebRun(uint32_t startHundredths) {
  // The runtime starts with no permission bits allowed for new files, which would make "Top.dat"
  // read-only after its first save.
  umask(022);
  webhost::StartLive();
  return Run(startHundredths);
}

#ifdef KORVO_WEB_SCRIPTS
// Runs a korvo-headless script on the virtual clock; the exit code, 124 when the script stopped the
// run, or 2 for a bad script (WebText then says what is wrong).
EMSCRIPTEN_KEEPALIVE int WebRunScript(const char* script, uint32_t startHundredths) {
  umask(022);
  if (!webhost::StartScript(script, &text)) return 2;
  const int code = Run(startHundredths);
  text = webhost::StopReason();
  return code;
}

// Reads a recording for a replay: the time of day to start it at, or -1 for a bad one (WebText then
// says what is wrong, and nothing runs).
EMSCRIPTEN_KEEPALIVE int WebLoadReplay(const char* recording) {
  uint32_t startHundredths = 0;
  if (!webhost::LoadReplay(recording, &startHundredths, &text)) return -1;
  return static_cast<int>(startHundredths);
}

// Checks a recording as korvo-headless --verify does, in at most limitMs of the page's time; the report
// as one JSON object (WebText has it too).
EMSCRIPTEN_KEEPALIVE const char* WebCheck(const char* recording, double limitMs) {
  umask(022);
  text = webhost::CheckRecording(recording, limitMs);
  return text.c_str();
}

// Plays the recording WebLoadReplay read, at speed, then hands the game to the player; its exit code.
EMSCRIPTEN_KEEPALIVE int WebRunReplay(uint32_t startHundredths, double speed) {
  umask(022);
  webhost::StartReplay(speed);
  return Run(startHundredths);
}

EMSCRIPTEN_KEEPALIVE void WebSetSpeed(double speed) { webhost::SetSpeed(speed); }
EMSCRIPTEN_KEEPALIVE void WebTakeOver() { webhost::TakeOverNow(); }
#endif

EMSCRIPTEN_KEEPALIVE const char* WebRecording(uint32_t startHundredths, int exitCode, int endNow) {
  text = webhost::Recording(startHundredths, exitCode, endNow != 0);
  return text.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* WebText() { return text.c_str(); }

EMSCRIPTEN_KEEPALIVE double WebNowMs() { return static_cast<double>(HostNowUs()) / 1000; }

}  // extern "C"
