// A recording is a korvo-headless script that begins with comment lines saying what made it:
//   # korvo recording 2, korvo 1.0.0
//   # time 14:03:22.51
//   # replay: korvo --replay FILE  or  korvo-headless --script FILE
// then one line per key transition the machine took ("T KEY down", "T KEY up"), one per file
// operation with what the program got from it ("T file read 4 10000000"), "T close" when the window
// was closed, and "T exit CODE" when the session ended. docs/RECORDINGS.md has the whole format.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_host.h"

namespace headless {

// The format this program writes: keys, the start time and every file result.
inline constexpr int kRecordingFormat = 2;
// The first format: keys and the start time only; its replays read and write real files.
inline constexpr int kKeysOnlyFormat = 1;

struct RecordingHeader {
  int format = 0;       // 0: no header (a script written by hand)
  std::string version;  // of the program that recorded it
  std::string time;     // HH:MM:SS.hh, empty when not given
};

// The header of a script, from the comment lines at its top. False, with "line N: ..." in *error, for
// a header of a format this program does not read.
bool ReadRecordingHeader(const std::string& text, RecordingHeader* header, std::string* error);
// The header's lines for a recording made now. A host that does not record its file results writes
// the keys-only format.
std::string RecordingHeaderText(const std::string& version, const std::string& time, const std::string& path,
                                int format = kKeysOnlyFormat);
// Hundredths since midnight as HH:MM:SS.hh.
std::string TimeOfDayText(uint32_t hundredths);

// A file line's words after "T file": "open NAME", "create NAME", "read COUNT [HEX]", "write HEX",
// "close", each with "error CODE" after it when the operation failed. False, with what is wrong.
bool ParseFileWords(const std::vector<std::string>& words, pc::FileEvent* event, std::string* error);
// The line for a file operation the program made at machine time timeMs, with its newline.
std::string FileLineText(uint64_t timeMs, const pc::FileEvent& event);
// What a file line says, in words for messages: "read 4 bytes of Top.dat (10 00 00 00)".
std::string DescribeFileEvent(const pc::FileEvent& event);

}  // namespace headless
