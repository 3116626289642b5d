// korvo-headless: the whole program on the headless host, driven by a script, fast and repeatable.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "hosts/headless/gif_writer.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/headless_options.h"
#include "hosts/headless/headless_replay.h"
#include "hosts/headless/media_files.h"
#include "hosts/headless/read_bounded.h"
#include "hosts/headless/recording.h"
#include "hosts/headless/script.h"
#include "hosts/headless/verify_jobs.h"
#include "hosts/shared/speaker_log.h"
#include "platform/file_host.h"
#include "platform/host.h"
#include "platform/screen_image.h"
#include "platform/speaker_synth.h"
#include "shell/program.h"

namespace {

#ifndef KORVO_VERSION
#define KORVO_VERSION "0"
#endif

constexpr char kUsage[] =
    "usage: korvo-headless [--script FILE|-] [--time HH:MM:SS.hh] [--screen FILE.png] [--text FILE]\n"
    "                      [--speaker FILE] [--wav FILE] [--gif FILE [--gif-scale N]] [--record FILE]\n"
    "       korvo-headless --verify FILE... [--json] [--jobs N] [--time-limit S] [--memory-limit MIB]\n";
constexpr char kHelp[] =
    "Runs Korvo Snake without a window, on virtual time, driven by a script of timed keys; every run\n"
    "of the same script gives the same screens and sounds.\n"
    "\n"
    "  --script FILE|-      the script (- for standard input); one event a line:\n"
    "                       T KEY press [MS], T KEY down, T KEY up, T shot FILE.png, T end\n"
    "                       (T in ms of machine time, up to 86400000 = 24 h, or +N after the last);\n"
    "                       recordings also say T close, T exit CODE (docs/RECORDINGS.md)\n"
    "  --time HH:MM:SS.hh   the time of day at the start (default: a recording's own, else\n"
    "                       12:00:00.00)\n"
    "  --screen FILE.png    the screen at the end\n"
    "  --text FILE          the text screen at the end, as UTF-8\n"
    "  --speaker FILE       each speaker change, one a line\n"
    "  --wav FILE           the speaker's sound, 48 kHz\n"
    "  --gif FILE           the run as an animated GIF: a frame per change of the screen\n"
    "  --gif-scale N        the GIF's size, 320N x 240N (1 to 8, default 2)\n"
    "  --record FILE        the run as a recording: its keys, file results and ending\n"
    "  --verify FILE...     replay each recording, writing nothing, and say whether it ends as it\n"
    "                       says (verified, differs, cut short, cannot be read, exceeds a limit),\n"
    "                       with its games, top score, versions and SHA-256; status 0 only when\n"
    "                       every file verified\n"
    "  --json               --verify's reports as one JSON object a line\n"
    "  --jobs N             recordings checked at once (default: one per core)\n"
    "  --time-limit S       processor seconds for each recording (default 60)\n"
    "  --memory-limit MIB   memory for each recording (default 512)\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "\n"
    "Exit status: the program's own (0 after Shut Down, 255 after Ctrl-Break, a run-time error's\n"
    "code); 124 when the script is used up or ends; 2 for a bad argument or script line.\n";
constexpr int kSampleRateHz = 48000;

// A script larger than this is refused before it is read whole: a run stays within bounded memory.
constexpr size_t kMaxScriptBytes = 64u << 20;
// The sound goes on this long after the run, so the last tone ends as it would.
constexpr uint64_t kWavTailUs = 50'000;

// The whole script, or false with the file and the cause in *error.
bool ReadScript(const std::string& path, std::string* text, std::string* error) {
  const bool standardInput = path == "-";
  const std::string name = standardInput ? "standard input" : path;
  int fd = STDIN_FILENO;
  if (!standardInput) {
    do fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      *error = "--script " + name + ": " + std::strerror(errno);
      return false;
    }
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    *error = "--script " + name + (errno == EBADF ? ": is closed" : std::string(": ") + std::strerror(errno));
    return false;
  }
  bool ok = true;
  if (S_ISDIR(info.st_mode)) {
    *error = "--script " + name + ": is a directory";
    ok = false;
  }
  std::string why;
  if (ok && !headless::ReadBounded(fd, kMaxScriptBytes, text, &why)) {
    *error = "--script " + name + ": " + why;
    ok = false;
  }
  if (!standardInput) close(fd);
  return ok;
}

std::string SpeakerLogText() {
  std::string out;
  for (const headless::SpeakerChange& c : headless::SpeakerLog()) out += SpeakerLogLine(c.timeUs, c.divisor);
  return out;
}

uint64_t SamplesFor(uint64_t us) { return us * kSampleRateHz / 1'000'000; }

// The speaker's sound from the start to endUs and a short tail, rendered and written a chunk at a time
// so that memory stays the same however long the run. False when it would pass the format's limit.
bool WriteSound(pc::WavWriter& wav, uint64_t endUs) {
  const std::vector<headless::SpeakerChange>& log = headless::SpeakerLog();
  pc::SpeakerSynth synth(kSampleRateHz);
  const uint64_t total = SamplesFor(endUs + kWavTailUs);
  if (total > pc::WavWriter::kMaxSamples) return false;
  constexpr uint64_t kChunk = 1 << 16, kLookAhead = 1024;
  std::vector<float> samples(kChunk);
  size_t next = 0;
  for (uint64_t done = 0; done < total;) {
    const uint64_t count = std::min(kChunk, total - done);
    const double known = static_cast<double>(done + count + kLookAhead);
    for (; next < log.size(); next++) {
      const double at = static_cast<double>(log[next].timeUs) * kSampleRateHz / 1e6;
      if (at >= known) break;
      synth.Change(at, log[next].divisor);
    }
    synth.Render(samples.data(), static_cast<int>(count));
    if (!wav.Add(samples.data(), count)) break;  // the write failed: Finish reports it
    done += count;
  }
  return true;
}

// The latest time a script line names (a press's release included).
uint64_t LastScriptMs(const std::vector<headless::ScriptLine>& lines) {
  uint64_t last = 0;
  for (const headless::ScriptLine& line : lines)
    last = std::max(last, line.timeMs + (line.kind == headless::ScriptLine::kPress ? line.holdMs : 0));
  return last;
}

// SIGINT, SIGTERM and SIGHUP end a run as they would, but leave no temporary output file behind.
void EndBySignal(int signal) {
  pc::RemovePartialOutputs();
  std::signal(signal, SIG_DFL);
  raise(signal);
}

// The run's file layer: a recording's results answer when it holds them, and --record notes every
// result the program got.
class HeadlessFiles : public pc::FileHost {
 public:
  pc::FileHost* answers = nullptr;
  bool recording = false;
  std::vector<std::pair<uint64_t, std::string>> lines;  // machine time (ms), line

  bool Answer(pc::FileEvent& event) override { return answers != nullptr && answers->Answer(event); }
  void Took(const pc::FileEvent& event) override {
    if (answers != nullptr) answers->Took(event);
    if (recording) lines.push_back({HostNowUs() / 1000, headless::FileLineText(HostNowUs() / 1000, event)});
  }
};

// The run as a recording of the newest format: the script's key transitions and the file results,
// in time order, and how it ended (no ending line when the script stopped it).
std::string RecordingOfRun(const std::vector<headless::ScriptLine>& script,
                           std::vector<std::pair<uint64_t, std::string>> lines,
                           const headless::Outcome& outcome, uint64_t endUs, uint32_t startHundredths,
                           const std::string& path) {
  std::vector<std::pair<uint64_t, std::string>> keys;
  auto add = [&](uint64_t ms, const std::vector<pc::PcKey>& chord, bool down) {
    if (down)
      for (pc::PcKey k : chord)
        keys.push_back({ms, std::to_string(ms) + " " + headless::KeyName(k) + " down\n"});
    else
      for (auto k = chord.rbegin(); k != chord.rend(); ++k)
        keys.push_back({ms, std::to_string(ms) + " " + headless::KeyName(*k) + " up\n"});
  };
  for (const headless::ScriptLine& line : script) {
    if (line.kind == headless::ScriptLine::kPress) {
      add(line.timeMs, line.keys, true);
      add(line.timeMs + line.holdMs, line.keys, false);
    } else if (line.kind == headless::ScriptLine::kDown || line.kind == headless::ScriptLine::kUp) {
      add(line.timeMs, line.keys, line.kind == headless::ScriptLine::kDown);
    } else if (line.kind == headless::ScriptLine::kClose) {
      keys.push_back({line.timeMs, std::to_string(line.timeMs) + " close\n"});
    }
  }
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<uint64_t, std::string>> all;
  std::merge(keys.begin(), keys.end(), lines.begin(), lines.end(), std::back_inserter(all),
             [](const auto& a, const auto& b) { return a.first < b.first; });
  const uint64_t endMs = endUs / 1000;
  std::string text = headless::RecordingHeaderText(KORVO_VERSION, headless::TimeOfDayText(startHundredths),
                                                   path, headless::kRecordingFormat);
  for (const auto& [ms, line] : all)
    if (ms <= endMs) text += line;
  if (!outcome.stopped) text += std::to_string(endMs) + " exit " + std::to_string(outcome.exitCode) + "\n";
  return text;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "korvo-headless: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader of standard output that went away must not end the program: the write fails, and the
  // program goes on to its own end and status.
  std::signal(SIGPIPE, SIG_IGN);
  // A file-size limit makes a write come up short (reported) instead of killing the run.
  std::signal(SIGXFSZ, SIG_IGN);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, EndBySignal);
  std::string error;
  headless::Options options;
  switch (headless::ParseArgs(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    case headless::Command::kHelp:
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    case headless::Command::kVersion:
      std::printf("korvo-headless %s\n", KORVO_VERSION);
      return 0;
    case headless::Command::kBad:
      std::fprintf(stderr, "korvo-headless: %s\n%s", error.c_str(), kUsage);
      return 2;
    case headless::Command::kVerify: {
      headless::VerifyOptions verify;
      verify.files = options.verify;
      verify.json = options.json;
      verify.jobs = options.jobs;
      verify.timeLimitS = options.timeLimitS;
      verify.memoryLimitMiB = options.memoryLimitMiB;
      return headless::VerifyFiles(verify, KORVO_VERSION);
    }
    case headless::Command::kRun:
      break;
  }
  std::vector<headless::ScriptLine> lines;
  headless::RecordingHeader header;
  if (!options.script.empty()) {
    std::string text;
    if (!ReadScript(options.script, &text, &error)) return Fail(error);
    if (!headless::ReadRecordingHeader(text, &header, &error) || !headless::ParseScript(text, &lines, &error))
      return Fail(options.script + ": " + error);
    // A recording's own start time, unless one is given.
    if (!options.timeGiven && !header.time.empty() &&
        !headless::ParseTimeOfDay(header.time, &options.startHundredths, &error))
      return Fail(options.script + ": in the header: " + error);
  }

  // Every output is checked before the program runs, so a bad path costs no run (and no "Top.dat").
  for (const auto& [option, path] : {std::pair{"--screen", &options.screen},
                                     {"--text", &options.text},
                                     {"--speaker", &options.speaker},
                                     {"--wav", &options.wav},
                                     {"--gif", &options.gif},
                                     {"--record", &options.record}})
    if (!path->empty() && !pc::CheckOutputPath(*path, &error)) return Fail(std::string(option) + " " + error);
  for (const headless::ScriptLine& line : lines)
    if (line.kind == headless::ScriptLine::kShot && !pc::CheckOutputPath(line.file, &error))
      return Fail(options.script + ": shot at " + std::to_string(line.timeMs) + " ms: " + error);
  pc::WavWriter wav;
  if (!options.wav.empty()) {
    const uint64_t lastMs = LastScriptMs(lines);
    if (SamplesFor(lastMs * 1000 + kWavTailUs) > pc::WavWriter::kMaxSamples)
      return Fail("--wav " + options.wav + ": the script runs to " + std::to_string(lastMs) +
                  " ms, longer than a WAV file can hold (4 GiB: " +
                  std::to_string(pc::WavWriter::kMaxSamples / kSampleRateHz) + " s at 48 kHz)");
    if (!wav.Open(options.wav, kSampleRateHz, &error)) return Fail("--wav " + error);
  }

  pc::GifWriter gif;
  if (!options.gif.empty()) {
    if (!gif.Open(options.gif, options.gifScale, &error)) return Fail("--gif " + error);
    headless::WatchClock([&gif](uint64_t nowUs) { gif.Observe(nowUs); });
  }

  headless::Start(options.startHundredths);
  headless::EchoErrors(true);
  headless::StopOnMissingKey(true);
  std::vector<std::string> failures;
  headless::ScheduleScript(lines, [&failures](const std::string& file) {
    std::string why;
    if (!pc::WritePng(file, pc::RenderScreen(), &why)) failures.push_back(why);
  });
  int recordedExit = -1;  // a recording's "T exit CODE"
  uint64_t recordedExitMs = 0;
  for (const headless::ScriptLine& line : lines) {
    if (line.kind != headless::ScriptLine::kExit) continue;
    recordedExit = line.code;
    recordedExitMs = line.timeMs;
  }
  // A recording that holds its file results gets them from there, never from the disk: it replays
  // the same in any folder and writes no Top.dat.
  std::vector<headless::TimedFileEvent> files = headless::FileResultsIn(lines);
  const bool fed = headless::HoldsFileResults(header, files);
  headless::ReplayCheck check(std::move(files), fed);
  HeadlessFiles fileLayer;
  if (fed) {
    headless::StopOnDivergence(check);
    fileLayer.answers = &check;
  }
  fileLayer.recording = !options.record.empty();
  pc::SetFileHost(&fileLayer);
  const std::vector<headless::ScriptLine> scriptForRecord =
      fileLayer.recording ? lines : std::vector<headless::ScriptLine>{};
  std::vector<headless::ScriptLine>().swap(lines);  // scheduled: the lines are no longer needed

  const headless::Outcome outcome = headless::Run([] { RunProgram(); });
  const uint64_t endUs = HostNowUs();
  if (outcome.stopped)
    std::fprintf(stderr, "stopped: %s at %llu ms\n", outcome.stop.reason.c_str(),
                 (unsigned long long)(endUs / 1000));
  if (recordedExit >= 0 && recordedExit != outcome.exitCode)
    std::fprintf(stderr,
                 "korvo-headless: the recorded session ended with status %d at %llu ms, this run with %d\n",
                 recordedExit, (unsigned long long)recordedExitMs, outcome.exitCode);
  if (const headless::TimedFileEvent* unused = check.nextUnused(); unused != nullptr && !outcome.stopped)
    std::fprintf(stderr,
                 "korvo-headless: the run ended without the recording's file operation at %llu ms (%s)\n",
                 (unsigned long long)unused->timeMs, headless::DescribeFileEvent(unused->event).c_str());
  // Standard output is a courtesy: a failed write there (no reader) changes nothing else.
  if (pc::machine.videoMode == 0x03) {
    std::fputs(pc::TextScreenUtf8(isatty(STDOUT_FILENO)).c_str(), stdout);
    std::fflush(stdout);
  }

  if (!options.screen.empty() && !pc::WritePng(options.screen, pc::RenderScreen(), &error))
    failures.push_back(error);
  if (!options.text.empty() && !pc::WriteTextFile(options.text, pc::TextScreenUtf8(false), &error))
    failures.push_back(error);
  if (!options.speaker.empty() && !pc::WriteTextFile(options.speaker, SpeakerLogText(), &error))
    failures.push_back(error);
  if (!options.wav.empty()) {
    if (!WriteSound(wav, endUs))
      failures.push_back(options.wav + ": the run went on to " + std::to_string(endUs / 1000) +
                         " ms, longer than a WAV file can hold; not written");
    else if (!wav.Finish(&error))
      failures.push_back(error);
  }
  if (!options.gif.empty() && !gif.Finish(endUs, &error)) failures.push_back(options.gif + ": " + error);
  if (!options.record.empty() &&
      !pc::WriteTextFile(options.record,
                         RecordingOfRun(scriptForRecord, std::move(fileLayer.lines), outcome, endUs,
                                        options.startHundredths, options.record),
                         &error))
    failures.push_back(error);
  for (const std::string& f : failures) std::fprintf(stderr, "korvo-headless: %s\n", f.c_str());
  // An output that could not be written makes the run a failure; the program's own status is said.
  if (!failures.empty())
    std::fprintf(stderr, "korvo-headless: the program itself ended with status %d\n", outcome.exitCode);
  return failures.empty() ? outcome.exitCode : 2;
}
