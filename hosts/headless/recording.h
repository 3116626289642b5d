// A recording is a korvo-headless script that begins with comment lines saying what made it:
//   # korvo recording 1, korvo 1.0.0
//   # time 14:03:22.51
//   # replay: korvo --replay FILE  or  korvo-headless --script FILE
// then one line per key transition the machine took ("T KEY down", "T KEY up"), "T close" when the
// window was closed, and "T exit CODE" when the session ended.
#pragma once
#include <string>

namespace headless {

// The version of the recording format this program writes and reads.
inline constexpr int kRecordingFormat = 1;

struct RecordingHeader {
  int format = 0;       // 0: no header (a script written by hand)
  std::string version;  // of the program that recorded it
  std::string time;     // HH:MM:SS.hh, empty when not given
};

// The header of a script, from the comment lines at its top. False, with "line N: ..." in *error, for
// a header of a format this program does not read.
bool ReadRecordingHeader(const std::string& text, RecordingHeader* header, std::string* error);
// The header's lines for a recording made now.
std::string RecordingHeaderText(const std::string& version, const std::string& time, const std::string& path);
// Hundredths since midnight as HH:MM:SS.hh.
std::string TimeOfDayText(uint32_t hundredths);

}  // namespace headless
