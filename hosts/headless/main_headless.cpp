// korvo-headless: the whole program on the headless host, driven by a script, fast and repeatable.
#include <unistd.h>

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

constexpr char kUsage[] =
    "usage: korvo-headless [--script FILE|-] [--time HH:MM:SS.hh] [--screen FILE.png] [--text FILE]\n"
    "                      [--speaker FILE] [--wav FILE]\n";
constexpr int kSampleRateHz = 48000;

struct Options {
  std::string script, screen, text, speaker, wav;
  uint32_t startHundredths = 12u * 360000;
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
