// Recordings of window sessions (see sdl_recorder.h). Each line goes out in one write(2), so what is
// written survives a crash of the program; nothing is buffered in the process.
#include "hosts/sdl/sdl_recorder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <vector>

#include "hosts/headless/key_names.h"
#include "hosts/headless/recording.h"
#include "platform/file_host.h"
#include "platform/host.h"
#include "records/top_score.h"

namespace sdlhost {
namespace {

constexpr size_t kKeepNewest = 50;
constexpr char kSuffix[] = ".replay";

// -1 while no recording is open; Write and FinishRecording then do nothing.
int fd = -1;
std::string path, directory, stamp;  // stamp: the session's date and time in its file name
bool automatic = false;
// Set by the first write error and then left set, so no line can follow a gap in the recording.
bool failed = false;
int32_t topBefore = 0;

// The best score in Top.dat in the working directory; the game's default when there is none.
int32_t TopScoreOnDisk() {
  // O_NONBLOCK keeps the open from hanging should a named pipe have this name.
  const int f = open(kTopScorePath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (f < 0) return DefaultTopScore;
  uint8_t b[4];
  const ssize_t n = read(f, b, sizeof b);
  close(f);
  // A file shorter than four bytes counts as no score; bytes past the fourth are ignored.
  if (n != 4) return DefaultTopScore;
  // Lowest byte first, whatever the processor's byte order: 10 27 00 00 in hex is 10000. The bytes
  // are widened to unsigned first so that the shift by 24 cannot run into a sign bit.
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

void Write(const std::string& line) {
  if (fd < 0 || failed) return;
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    // A signal that interrupts the write is no error; the same bytes are tried again. A short
    // write continues with what is left.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed = true;
      std::fprintf(stderr, "korvo: the recording %s cannot be written (%s); the rest is not recorded\n",
                   path.c_str(), std::strerror(errno));
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

// Makes each missing level in turn: for /a/b it tries /a, then /a/b. Starting at 1 skips the
// leading slash.
bool MakeDirectories(const std::string& dir) {
  for (size_t at = 1; at <= dir.size(); at++) {
    if (at != dir.size() && dir[at] != '/') continue;
    const std::string part = dir.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  // EEXIST was accepted above, but the existing name could be a plain file, so the end result is
  // checked.
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes all but the newest automatic recordings (their names sort by date); records stay.
void KeepNewest() {
  // Matches the automatic names, with or without a number at the end. Names beginning with record-
  // and files of other kinds do not match and so are left alone.
  static const std::regex kSession(R"(\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d(-\d+)?\.replay)");
  DIR* d = opendir(directory.c_str());
  if (!d) return;
  std::vector<std::string> sessions;
  while (const dirent* e = readdir(d))
    if (std::regex_match(e->d_name, kSession)) sessions.push_back(e->d_name);
  closedir(d);
  if (sessions.size() <= kKeepNewest) return;
  std::sort(sessions.begin(), sessions.end());
  // Goes from the oldest: with 53 sessions, indexes 0 to 2 are removed and 50 stay.
  for (size_t i = 0; i + kKeepNewest < sessions.size(); i++) {
    const std::string old = directory + "/" + sessions[i];
    // The running session is spared even if a clock set back makes its name sort among the oldest.
    if (old != path) unlink(old.c_str());
  }
}

// The recorder as the machine's file host, with a replay's answers in front of the disk.
class WindowFiles : public pc::FileHost {
 public:
  headless::ReplayCheck* replay = nullptr;
  bool Answer(pc::FileEvent& event) override { return replay != nullptr && replay->Answer(event); }
  void Took(const pc::FileEvent& event) override {
    if (replay != nullptr) replay->Took(event);
    Write(headless::FileLineText(HostNowUs() / 1000, event));
  }
};
WindowFiles windowFiles;

}  // namespace

void WatchFiles(headless::ReplayCheck* replay) {
  windowFiles.replay = replay;
  pc::SetFileHost(&windowFiles);
}

std::string ReplayDirectory() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // A relative XDG_STATE_HOME is ignored, as if it were not set.
  if (state && state[0] == '/') return std::string(state) + "/korvo/replays";
  const char* home = std::getenv("HOME");
  if (!home || !*home) return {};
  return std::string(home) + "/.local/state/korvo/replays";
}

bool StartRecording(const std::string& file, uint32_t startHundredths, const std::string& version,
                    std::string* error) {
  automatic = file.empty();
  if (automatic) {
    directory = ReplayDirectory();
    if (directory.empty()) {
      *error = "no home directory for the recordings (neither XDG_STATE_HOME nor HOME is set)";
      return false;
    }
    if (!MakeDirectories(directory)) {
      *error = directory + ": " + std::strerror(errno);
      return false;
    }
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char name[32];
    std::strftime(name, sizeof name, "%Y-%m-%d-%H-%M-%S", &local);
    stamp = name;
    for (int n = 1; fd < 0 && n < 100; n++) {
      path = directory + "/" + stamp + (n > 1 ? "-" + std::to_string(n) : "") + kSuffix;
      fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0 && errno != EEXIST) break;
    }
    topBefore = TopScoreOnDisk();
  } else {
    path = file;
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    path.clear();
    return false;
  }
  Write(headless::RecordingHeaderText(version, headless::TimeOfDayText(startHundredths), path,
                                      headless::kRecordingFormat));
  if (automatic) KeepNewest();
  return !failed;
}

void RecordKey(uint64_t timeUs, pc::PcKey key, bool down) {
  const std::string name = headless::KeyName(key);
  if (name.empty()) return;  // no keyboard sends it, so the window never does
  // Microseconds are cut to whole milliseconds: 1234567 is written as 1234.
  Write(std::to_string(timeUs / 1000) + " " + name + (down ? " down\n" : " up\n"));
}

void RecordClose(uint64_t timeUs) { Write(std::to_string(timeUs / 1000) + " close\n"); }

void FinishRecording(uint64_t endUs, int code) {
  if (fd < 0) return;
  Write(std::to_string(endUs / 1000) + " exit " + std::to_string(code) + "\n");
  close(fd);
  // Input that arrives after this is dropped by Write, and a second call returns at the top.
  fd = -1;
  // A recording with a write error is incomplete, so it is not kept as a record.
  if (!automatic || failed) return;
  const int32_t topAfter = TopScoreOnDisk();
  // Equalling the old top score is not a record.
  if (topAfter <= topBefore) return;
  const std::string record = directory + "/record-" + std::to_string(topAfter) + "-" + stamp + kSuffix;
  // A hard link gives the same file a second name without copying it; when KeepNewest later
  // removes the session's name, the contents stay under this one. A record name that already
  // exists is left as it is.
  if (link(path.c_str(), record.c_str()) != 0 && errno != EEXIST)
    std::fprintf(stderr, "korvo: cannot keep the record's recording as %s (%s)\n", record.c_str(),
                 std::strerror(errno));
}

}  // namespace sdlhost
