// korvo-headless: the whole program on the headless host, driven by a script, fast and repeatable.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "hosts/headless/media_files.h"
#include "hosts/headless/script.h"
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
    "                      [--speaker FILE] [--wav FILE]\n";
constexpr char kHelp[] =
    "Runs Korvo Snake without a window, on virtual time, driven by a script of timed keys; every run\n"
    "of the same script gives the same screens and sounds.\n"
    "\n"
    "  --script FILE|-      the script (- for standard input); one event a line:\n"
    "                       T KEY press [MS], T KEY down, T KEY up, T shot FILE.png, T end\n"
    "                       (T in ms of machine time, or +N after the previous line)\n"
    "  --time HH:MM:SS.hh   the time of day at the start (default 12:00:00.00)\n"
    "  --screen FILE.png    the screen at the end\n"
    "  --text FILE          the text screen at the end, as UTF-8\n"
    "  --speaker FILE       each speaker change, one a line\n"
    "  --wav FILE           the speaker's sound, 48 kHz\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "\n"
    "Exit status: the program's own (0 after Shut Down, 255 after Ctrl-Break, a run-time error's\n"
    "code); 124 when the script is used up or ends; 2 for a bad argument or script line.\n";
constexpr int kSampleRateHz = 48000;

struct Options {
  std::string script, screen, text, speaker, wav;
  uint32_t startHundredths = headless::kDefaultStartHundredths;
};

bool ParseTime(const std::string& s, uint32_t* hundredths) {
  unsigned h, m, sec, hh;
  char tail;
  if (std::sscanf(s.c_str(), "%2u:%2u:%2u.%2u%c", &h, &m, &sec, &hh, &tail) != 4) return false;
  if (h > 23 || m > 59 || sec > 59 || hh > 99 || s.size() != 11) return false;
  *hundredths = ((h * 60 + m) * 60 + sec) * 100 + hh;
  return true;
}

bool ParseArgs(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    auto value = [&](std::string* into) {
      if (i + 1 >= argc) return false;
      *into = argv[++i];
      return true;
    };
    std::string time;
    bool ok = arg == "--script"    ? value(&o->script)
              : arg == "--screen"  ? value(&o->screen)
              : arg == "--text"    ? value(&o->text)
              : arg == "--speaker" ? value(&o->speaker)
              : arg == "--wav"     ? value(&o->wav)
              : arg == "--time"    ? value(&time) && ParseTime(time, &o->startHundredths)
                                   : false;
    if (!ok) {
      std::fprintf(stderr, "korvo-headless: bad argument \"%s\"\n%s", arg.c_str(), kUsage);
      return false;
    }
  }
  return true;
}

bool ReadScript(const std::string& path, std::string* text) {
  if (path == "-") {
    text->assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool WriteText(const std::string& path, const std::string& text, std::string* error) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out.flush()) *error = path + ": cannot write";
  return static_cast<bool>(out);
}

std::string SpeakerLogText() {
  std::string out;
  char line[64];
  for (const headless::SpeakerChange& c : headless::SpeakerLog()) {
    if (c.divisor)
      std::snprintf(line, sizeof line, "%llu.%03llu on %u\n", (unsigned long long)(c.timeUs / 1000),
                    (unsigned long long)(c.timeUs % 1000), c.divisor);
    else
      std::snprintf(line, sizeof line, "%llu.%03llu off\n", (unsigned long long)(c.timeUs / 1000),
                    (unsigned long long)(c.timeUs % 1000));
    out += line;
  }
  return out;
}

std::vector<float> Synthesise(uint64_t endUs) {
  pc::SpeakerSynth synth(kSampleRateHz);
  for (const headless::SpeakerChange& c : headless::SpeakerLog())
    synth.Change(static_cast<double>(c.timeUs) * kSampleRateHz / 1e6, c.divisor);
  std::vector<float> samples(static_cast<size_t>((endUs + 50'000) * kSampleRateHz / 1'000'000));
  synth.Render(samples.data(), static_cast<int>(samples.size()));
  return samples;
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
      std::printf("korvo-headless %s\n", KORVO_VERSION);
      return 0;
    }
  }
  Options options;
  if (!ParseArgs(argc, argv, &options)) return 2;
  std::vector<headless::ScriptLine> lines;
  if (!options.script.empty()) {
    std::string text, error;
    if (!ReadScript(options.script, &text)) {
      std::fprintf(stderr, "korvo-headless: cannot read %s\n", options.script.c_str());
      return 2;
    }
    if (!headless::ParseScript(text, &lines, &error)) {
      std::fprintf(stderr, "korvo-headless: %s: %s\n", options.script.c_str(), error.c_str());
      return 2;
    }
  }

  headless::Start(options.startHundredths);
  headless::EchoErrors(true);
  headless::StopOnMissingKey(true);
  std::vector<std::string> failures;
  for (const headless::ScriptLine& line : lines) {
    const uint64_t us = line.timeMs * 1000;
    switch (line.kind) {
      case headless::ScriptLine::kPress:
        headless::Press(line.timeMs, line.keys, line.holdMs);
        break;
      case headless::ScriptLine::kDown:
        headless::Schedule({us, headless::EventKind::KeyDown, line.keys, {}});
        break;
      case headless::ScriptLine::kUp:
        headless::Schedule({us, headless::EventKind::KeyUp, line.keys, {}});
        break;
      case headless::ScriptLine::kShot:
        headless::CallAt(line.timeMs, [file = line.file, &failures] {
          std::string error;
          if (!pc::WritePng(file, pc::RenderScreen(), &error)) failures.push_back(error);
        });
        break;
      case headless::ScriptLine::kEnd:
        headless::EndAt(line.timeMs);
        break;
    }
  }

  const headless::Outcome outcome = headless::Run([] { RunProgram(); });
  const uint64_t endUs = HostNowUs();
  if (outcome.stopped)
    std::fprintf(stderr, "stopped: %s at %llu ms\n", outcome.stop.reason, (unsigned long long)(endUs / 1000));
  if (pc::machine.videoMode == 0x03) std::fputs(pc::TextScreenUtf8(isatty(STDOUT_FILENO)).c_str(), stdout);

  std::string error;
  if (!options.screen.empty() && !pc::WritePng(options.screen, pc::RenderScreen(), &error))
    failures.push_back(error);
  if (!options.text.empty() && !WriteText(options.text, pc::TextScreenUtf8(false), &error))
    failures.push_back(error);
  if (!options.speaker.empty() && !WriteText(options.speaker, SpeakerLogText(), &error))
    failures.push_back(error);
  if (!options.wav.empty() && !pc::WriteWav(options.wav, Synthesise(endUs), kSampleRateHz, &error))
    failures.push_back(error);
  for (const std::string& f : failures) std::fprintf(stderr, "korvo-headless: %s\n", f.c_str());
  return failures.empty() ? outcome.exitCode : 2;
}
