// The header of a recording: its format, the program's version, the time of day at the start.
#include "hosts/headless/recording.h"

#include <cstdio>
#include <sstream>

namespace headless {

// Text without a header is no error: it returns true with format 0. If a header line occurs twice,
// the later one counts.
bool ReadRecordingHeader(const std::string& text, RecordingHeader* header, std::string* error) {
  std::istringstream in(text);
  std::string line;
  *header = RecordingHeader{};
  for (int number = 1; std::getline(in, line); number++) {
    if (line.empty() || line[0] != '#') break;  // the header is the comment lines at the top
    int format = 0;
    char version[32] = {};
    char time[16] = {};
    // One match is enough, so a line that gives only the format is accepted with an empty version.
    // %31s leaves the last byte of version for the null.
    if (std::sscanf(line.c_str(), "# korvo recording %d, korvo %31s", &format, version) >= 1) {
      if (format != kRecordingFormat) {
        *error = "line " + std::to_string(number) + ": a recording of format " + std::to_string(format) +
                 " (by korvo " + version + "); this program reads format " + std::to_string(kRecordingFormat);
        return false;
      }
      header->format = format;
      header->version = version;
    } else if (std::sscanf(line.c_str(), "# time %15s", time) == 1) {
      header->time = time;
    }
  }
  return true;
}

// ReadRecordingHeader takes back the first two lines and passes over the third, which fits neither
// of its patterns.
std::string RecordingHeaderText(const std::string& version, const std::string& time,
                                const std::string& path) {
  return "# korvo recording " + std::to_string(kRecordingFormat) + ", korvo " + version + "\n# time " + time +
         "\n# replay: korvo --replay " + path + "  or  korvo-headless --script " + path + "\n";
}

// An hour has 360000 hundredths and a minute 6000: 5060251 gives 14:03:22.51. The hours wrap at
// 24.
std::string TimeOfDayText(uint32_t hundredths) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", hundredths / 360000 % 24, hundredths / 6000 % 60,
                hundredths / 100 % 60, hundredths % 100);
  return text;
}

}  // namespace headless
