// The window's frame and speaker logs (see sdl_logs.h); line-buffered, so a test can follow them.
#include "hosts/sdl/sdl_logs.h"

#include <cstdio>
#include <cstdlib>

#include "hosts/shared/speaker_log.h"
#include "platform/screen_image.h"

namespace sdlhost {
namespace {

// Null means that the log is off; the logging functions test for it.
FILE* frameLog = nullptr;
FILE* speakerLog = nullptr;

// An unset or empty variable turns the log off silently, while a file that cannot be opened is
// reported and then treated the same way. Mode "w" empties a log left from an earlier run.
FILE* Open(const char* variable) {
  const char* path = std::getenv(variable);
  if (!path || !*path) return nullptr;
  FILE* f = std::fopen(path, "w");
  if (f)
    std::setvbuf(f, nullptr, _IOLBF, 0);
  else
    std::fprintf(stderr, "korvo: cannot write %s=%s\n", variable, path);
  return f;
}

}  // namespace

void OpenLogs() {
  frameLog = Open("KORVO_FRAME_LOG");
  speakerLog = Open("KORVO_SPEAKER_LOG");
}

void CloseLogs() {
  if (frameLog) std::fclose(frameLog);
  if (speakerLog) std::fclose(speakerLog);
  // Back to null, so a late LogFrame or LogSpeaker does nothing and a second CloseLogs closes
  // nothing twice.
  frameLog = speakerLog = nullptr;
}

bool FrameLogOn() { return frameLog != nullptr; }

void LogFrame(uint64_t stampUs) {
  // Leaves before the screen is rendered and hashed, so a disabled log costs next to nothing.
  if (!frameLog) return;
  const pc::RgbImage image = pc::RenderScreen();
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint8_t b : image.rgb) hash = (hash ^ b) * 0x100000001b3ull;
  std::fprintf(frameLog, "%llu %016llx\n", static_cast<unsigned long long>(stampUs / 1000),
               static_cast<unsigned long long>(hash));
}

void LogSpeaker(uint64_t timeUs, uint16_t divisor) {
  if (speakerLog) std::fputs(SpeakerLogLine(timeUs, divisor).c_str(), speakerLog);
}

}  // namespace sdlhost
