// The header of a recording (its format, the program's version, the time of day at the start) and its
// file lines.
#include "hosts/headless/recording.h"

#include <cstdio>
#include <sstream>

namespace headless {
namespace {

// The longest read or write the machine makes: DOS's 16-bit count.
constexpr uint64_t kMaxCount = 65535;

bool ParseCount(const std::string& word, uint64_t limit, uint64_t* value) {
  if (word.empty() || word.size() > 5) return false;
  uint64_t v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > limit) return false;
  *value = v;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "-" for no bytes, else two hex digits a byte.
bool ParseHex(const std::string& word, std::string* bytes) {
  bytes->clear();
  if (word == "-") return true;
  if (word.empty() || word.size() % 2 != 0 || word.size() > 2 * kMaxCount) return false;
  for (size_t i = 0; i < word.size(); i += 2) {
    const int high = HexDigit(word[i]), low = HexDigit(word[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes->push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}

std::string Hex(const std::string& bytes, const char* between = "") {
  if (bytes.empty()) return "-";
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i++) {
    if (i > 0) out += between;
    const auto b = static_cast<uint8_t>(bytes[i]);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace

bool ReadRecordingHeader(const std::string& text, RecordingHeader* header, std::string* error) {
  std::istringstream in(text);
  std::string line;
  *header = RecordingHeader{};
  for (int number = 1; std::getline(in, line); number++) {
    if (line.empty() || line[0] != '#') break;  // the header is the comment lines at the top
    int format = 0;
    char version[32] = {};
    char time[16] = {};
    if (std::sscanf(line.c_str(), "# korvo recording %d, korvo %31s", &format, version) >= 1) {
      if (format != kRecordingFormat && format != kKeysOnlyFormat) {
        *error = "line " + std::to_string(number) + ": a recording of format " + std::to_string(format) +
                 " (by korvo " + version + "); this program reads formats " +
                 std::to_string(kKeysOnlyFormat) + " to " + std::to_string(kRecordingFormat);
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

std::string RecordingHeaderText(const std::string& version, const std::string& time, const std::string& path,
                                int format) {
  return "# korvo recording " + std::to_string(format) + ", korvo " + version + "\n# time " + time +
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

bool ParseFileWords(const std::vector<std::string>& words, pc::FileEvent* event, std::string* error) {
  *event = pc::FileEvent{};
  std::vector<std::string> w = words;
  // "error CODE" at the end, for a failed operation.
  if (w.size() >= 2 && w[w.size() - 2] == "error") {
    uint64_t code;
    if (!ParseCount(w.back(), 65535, &code) || code == 0) {
      *error = "\"error\" needs a DOS error code, 1 to 65535";
      return false;
    }
    event->error = static_cast<uint16_t>(code);
    w.resize(w.size() - 2);
  }
  const std::string op = w.empty() ? "" : w[0];
  if (op == "open" || op == "create") {
    if (w.size() != 2) {
      *error = "\"file " + op + "\" needs one file name";
      return false;
    }
    event->op = op == "open" ? pc::FileOp::kOpen : pc::FileOp::kCreate;
    event->name = w[1];
  } else if (op == "read") {
    uint64_t count;
    if (w.size() < 2 || w.size() > 3 || !ParseCount(w[1], kMaxCount, &count)) {
      *error = "\"file read\" needs the count asked for (0 to 65535), then the bytes that came in hex";
      return false;
    }
    event->op = pc::FileOp::kRead;
    event->count = static_cast<uint16_t>(count);
    if (w.size() == 3 && (!ParseHex(w[2], &event->bytes) || event->bytes.size() > count)) {
      *error =
          "\"file read " + w[1] + "\": the bytes must be pairs of hex digits, at most " + w[1] + " of them";
      return false;
    }
  } else if (op == "write") {
    if (w.size() != 2 || !ParseHex(w[1], &event->bytes)) {
      *error = "\"file write\" needs the bytes written, pairs of hex digits (- for none)";
      return false;
    }
    event->op = pc::FileOp::kWrite;
    event->count = static_cast<uint16_t>(event->bytes.size());
  } else if (op == "close") {
    if (w.size() != 1) {
      *error = "\"file close\" takes nothing more but an error";
      return false;
    }
    event->op = pc::FileOp::kClose;
  } else {
    *error = "\"file\" needs open, create, read, write or close";
    return false;
  }
  return true;
}

std::string FileLineText(uint64_t timeMs, const pc::FileEvent& event) {
  std::string line = std::to_string(timeMs) + " file ";
  switch (event.op) {
    case pc::FileOp::kOpen:
      line += "open " + event.name;
      break;
    case pc::FileOp::kCreate:
      line += "create " + event.name;
      break;
    case pc::FileOp::kRead:
      line += "read " + std::to_string(event.count);
      if (!event.bytes.empty()) line += " " + Hex(event.bytes);
      break;
    case pc::FileOp::kWrite:
      line += "write " + Hex(event.bytes);
      break;
    case pc::FileOp::kClose:
      line += "close";
      break;
  }
  if (event.error != 0) line += " error " + std::to_string(event.error);
  return line + "\n";
}

std::string DescribeFileEvent(const pc::FileEvent& event) {
  std::string text;
  switch (event.op) {
    case pc::FileOp::kOpen:
      text = "opened " + event.name;
      break;
    case pc::FileOp::kCreate:
      text = "created " + event.name;
      break;
    case pc::FileOp::kRead:
      text = "read " + std::to_string(event.count) + " bytes";
      break;
    case pc::FileOp::kWrite:
      text = "wrote " + Hex(event.bytes, " ");
      break;
    case pc::FileOp::kClose:
      text = "closed the file";
      break;
  }
  return text;
}

}  // namespace headless
