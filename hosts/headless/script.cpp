// Parses korvo-headless scripts: "T KEY press [MS]", "T KEY down", "T KEY up", "T shot FILE", "T end",
// and in recordings "T close", "T exit CODE" and "T file ...".
#include "hosts/headless/script.h"

#include "hosts/headless/recording.h"

#include <cctype>
#include <sstream>

namespace headless {
namespace {

// Takes digits only, so a sign or a unit fails. Twelve digits at most keep the value below 10^12,
// far from overflow, also when two are added. *value is set only on success.
bool ParseNumber(const std::string& word, uint64_t* value) {
  if (word.empty() || word.size() > 12) return false;
  uint64_t v = 0;
  for (char c : word) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  *value = v;
  return true;
}

}  // namespace

bool ParseScript(const std::string& text, std::vector<ScriptLine>* lines, std::string* error) {
  std::istringstream in(text);
  std::string raw;
  uint64_t previousMs = 0;
  for (int number = 1; std::getline(in, raw); number++) {
    auto fail = [&](const std::string& why) {
      *error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    // A NUL would cut a file name short where the system takes it, so no line may hold one, not even
    // a comment.
    if (size_t nul = raw.find('\0'); nul != std::string::npos)
      return fail("a NUL byte at column " + std::to_string(nul + 1));
    if (size_t hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
    std::istringstream words(raw);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    ScriptLine line{};
    line.holdMs = kDefaultHoldMs;
    uint64_t t;
    const bool relative = w[0][0] == '+';
    if (!ParseNumber(relative ? w[0].substr(1) : w[0], &t)) return fail("bad time \"" + w[0] + "\"");
    line.timeMs = relative ? previousMs + t : t;
    if (line.timeMs > kMaxScriptMs)
      return fail("time " + std::to_string(line.timeMs) + " ms is past the longest run, " +
                  std::to_string(kMaxScriptMs) + " ms (24 hours)");
    if (line.timeMs < previousMs) return fail("time goes back");
    if (w.size() < 2) return fail("nothing to do");
    if (w[1] == "end") {
      if (w.size() != 2) return fail("\"end\" takes nothing more");
      line.kind = ScriptLine::kEnd;
    } else if (w[1] == "close") {
      if (w.size() != 2) return fail("\"close\" takes nothing more");
      line.kind = ScriptLine::kClose;
    } else if (w[1] == "exit") {
      uint64_t code;
      if (w.size() != 3 || !ParseNumber(w[2], &code) || code > 255)
        return fail("\"exit\" needs the exit status, 0 to 255");
      line.kind = ScriptLine::kExit;
      line.code = static_cast<int>(code);
    } else if (w[1] == "file") {
      std::string why;
      if (!ParseFileWords({w.begin() + 2, w.end()}, &line.operation, &why)) return fail(why);
      line.kind = ScriptLine::kFile;
    } else if (w[1] == "shot") {
      if (w.size() != 3) return fail("\"shot\" needs one file name");
      line.kind = ScriptLine::kShot;
      line.file = w[2];
    } else {
      line.keys = KeysNamed(w[1]);
      if (line.keys.empty()) return fail("unknown key \"" + w[1] + "\"");
      if (w.size() < 3) return fail("say press, down or up after the key");
      if (w[2] == "press" && w.size() <= 4) {
        line.kind = ScriptLine::kPress;
        if (w.size() == 4 && !ParseNumber(w[3], &line.holdMs)) return fail("bad hold time \"" + w[3] + "\"");
        if (line.timeMs + line.holdMs > kMaxScriptMs)
          return fail("the release at " + std::to_string(line.timeMs + line.holdMs) +
                      " ms is past the longest run, " + std::to_string(kMaxScriptMs) + " ms (24 hours)");
      } else if (w[2] == "down" && w.size() == 3) {
        line.kind = ScriptLine::kDown;
      } else if (w[2] == "up" && w.size() == 3) {
        line.kind = ScriptLine::kUp;
      } else {
        return fail("expected \"press [MS]\", \"down\" or \"up\" after the key");
      }
    }
    previousMs = line.timeMs;
    lines->push_back(std::move(line));
  }
  return true;
}

}  // namespace headless
