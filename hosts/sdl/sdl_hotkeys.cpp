// Host keys: Alt+Enter and F11 switch the full screen, F12 saves a screenshot, F10 mutes.
#include "hosts/sdl/sdl_hotkeys.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "hosts/headless/media_files.h"
#include "hosts/sdl/sdl_audio.h"
#include "hosts/sdl/sdl_keys.h"
#include "hosts/sdl/sdl_settings.h"
#include "hosts/sdl/sdl_video.h"
#include "platform/screen_image.h"

namespace sdlhost {
namespace {

// The pictures folder from the user-dirs file: a line XDG_PICTURES_DIR="$HOME/Pictures".
std::string PicturesFromUserDirs() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // HOME is needed even when XDG_CONFIG_HOME is set, because the value in the file may begin with
  // $HOME.
  if (!home || !*home) return "";
  // A relative XDG_CONFIG_HOME is ignored in favour of ~/.config. If the file cannot be opened,
  // the loop below reads nothing and the result is "".
  const std::string file =
      (config && *config == '/' ? std::string(config) : std::string(home) + "/.config") + "/user-dirs.dirs";
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const std::string prefix = "XDG_PICTURES_DIR=\"";
    // The prefix test comes first, so back() is not reached on an empty line. The closing quote
    // must be the last character; a line with anything after it is skipped.
    if (line.compare(0, prefix.size(), prefix) != 0 || line.back() != '"') continue;
    // The prefix has 18 characters, so a line of 33 leaves 33 - 18 - 1 = 14: $HOME/Pictures, which
    // the next step turns into /home/u/Pictures when HOME is /home/u.
    std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
    // The first matching line decides, even when its value is unusable: a relative path gives ""
    // and later lines are not read.
    return value.empty() || value[0] != '/' ? "" : value;
  }
  return "";
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

HostKey HostKeyFor(const SDL_Keysym& key) {
  switch (key.scancode) {
    case SDL_SCANCODE_F11:
      return HostKey::kFullscreen;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      // Either Alt key counts. Enter without Alt gives kNone, so it stays a key for the machine.
      return key.mod & KMOD_ALT ? HostKey::kFullscreen : HostKey::kNone;
    case SDL_SCANCODE_F12:
      return HostKey::kScreenshot;
    case SDL_SCANCODE_F10:
      return HostKey::kMute;
    default:
      return HostKey::kNone;
  }
}

void DoHostKey(HostKey what) {
  switch (what) {
    case HostKey::kFullscreen:
      ToggleFullscreen();
      break;
    case HostKey::kScreenshot: {
      std::string error;
      const std::string path = SaveScreenshot(ScreenshotDirectory(), &error);
      if (path.empty())
        std::fprintf(stderr, "korvo: no screenshot: %s\n", error.c_str());
      else
        std::printf("korvo: screenshot saved as %s\n", path.c_str());
      // Flushed so that the path appears at once even when standard output is a pipe or a file.
      std::fflush(stdout);
      break;
    }
    case HostKey::kMute: {
      Settings& s = CurrentSettings();
      s.mute = !s.mute;
      // Muting leaves s.volume as it was, so the second press brings back the same loudness.
      SetAudioVolume(s.mute ? 0 : s.volume);
      break;
    }
    case HostKey::kNone:
      break;
  }
}

pc::PcKey MachineKeyFor(SDL_Scancode scancode, bool ctrlDown) {
  // The first binding in the list wins. A bound key ignores ctrlDown, which matters only to the
  // default table below.
  for (const KeyBinding& b : CurrentSettings().keys)
    if (b.physical == scancode) return b.key;
  return PcKeyFor(scancode, ctrlDown);
}

std::string ScreenshotDirectory() {
  const char* env = std::getenv("XDG_PICTURES_DIR");
  std::string pictures = env && *env == '/' ? env : PicturesFromUserDirs();
  if (!pictures.empty() && IsDirectory(pictures)) {
    const std::string dir = pictures + "/korvo";
    // mkdir creates just the last level, which is why the pictures folder itself must exist. If
    // the folder cannot be made, the current directory serves.
    if (IsDirectory(dir) || mkdir(dir.c_str(), 0755) == 0) return dir;
  }
  return ".";
}

std::string SaveScreenshot(const std::string& directory, std::string* error) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
  std::string path;
  // Pictures taken within one second share a stamp: the first name has no number, the next ones
  // end in _2, _3 and so on up to _100.
  for (int n = 1;; n++) {
    path = directory + "/korvo_" + stamp + (n > 1 ? "_" + std::to_string(n) : "") + ".png";
    if (access(path.c_str(), F_OK) != 0) break;
    // Tested after the existence check, so the name ending in _100 can still be used; the error
    // comes when that one is taken too.
    if (n == 100) {
      *error = "too many screenshots named " + path;
      return "";
    }
  }
  // WritePng goes through a temporary file and a rename: no half-written picture is left under the name.
  if (!pc::WritePng(path, pc::RenderScreen(), error)) return "";
  return path;
}

}  // namespace sdlhost
