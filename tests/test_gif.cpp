// korvo-headless --gif: the decoded frames are the screens the headless host shoots at the same
// machine times, and the frames' durations add up to the run's length.
#include <gif_lib.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "headless_runs.h"
#include "hosts/headless/media_files.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

struct Frame {
  uint64_t startCs;           // when it begins, in hundredths since the start
  std::vector<uint8_t> rgb;   // the whole picture after it is drawn
  bool localPalette = false;  // it carries its own colours
};

struct Gif {
  int width = 0, height = 0;
  std::vector<Frame> frames;
  uint64_t totalCs = 0;
};

// Every frame drawn over the ones before (no frame here is disposed of).
bool Decode(const fs::path& path, Gif* out) {
  int code = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
  if (!gif) return false;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &code);
    return false;
  }
  out->width = gif->SWidth;
  out->height = gif->SHeight;
  std::vector<uint8_t> canvas(static_cast<size_t>(out->width * out->height) * 3);
  uint64_t at = 0;
  for (int i = 0; i < gif->ImageCount; i++) {
    const SavedImage& image = gif->SavedImages[i];
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; y++)
      for (int x = 0; x < d.Width; x++) {
        const GifColorType c = map->Colors[image.RasterBits[y * d.Width + x]];
        uint8_t* p = &canvas[(static_cast<size_t>((d.Top + y) * out->width + d.Left + x)) * 3];
        p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue;
      }
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
    EXPECT_GT(control.DelayTime, 0) << "frame " << i << " would never be seen";
    out->frames.push_back({at, canvas, image.ImageDesc.ColorMap != nullptr});
    at += static_cast<uint64_t>(control.DelayTime);
  }
  out->totalCs = at;
  DGifCloseFile(gif, &code);
  return true;
}

// The shot as the GIF shows it: each picture pixel is the machine pixel at its place.
std::vector<uint8_t> Scaled(const pc::RgbImage& shot, int width, int height) {
  std::vector<uint8_t> rgb;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      const uint8_t* p =
          &shot.rgb[(static_cast<size_t>(y * shot.height / height * shot.width + x * shot.width / width)) *
                    3];
      rgb.insert(rgb.end(), p, p + 3);
    }
  return rgb;
}

using GifExport = test::HeadlessRuns;

TEST_F(GifExport, FramesAreTheShotsOfTheSameMachineTimesAndLastAsLongAsTheRun) {
  const struct Case {
    const char* what;
    std::map<uint64_t, std::string> lines;  // by time
    uint64_t lengthMs;                      // 0: the program ends by itself
  } cases[] = {
      // A game that runs into the wall with the losing buzz, Game Over, the menu, Shut Down: the
      // text screen in the colours of its own.
      {"game and closing screen",
       {{500, "enter press"},
        {600, "up press"},
        {700, "left press"},
        {4000, "esc press"},
        {4500, "esc press"},
        {4700, "esc press"}},
       0},
      {"a run that stops", {{500, "enter press"}, {900, "down press"}, {2345, "end"}}, 2345},
  };
  for (const Case& c : cases)
    for (int scale : {1, 2}) {
      SCOPED_TRACE(std::string(c.what) + ", scale " + std::to_string(scale));
      std::string script;
      for (const auto& [ms, line] : c.lines) script += std::to_string(ms) + " " + line + "\n";
      fs::remove(dir_ / "Top.dat");
      const Result r =
          Run(script, "--gif run.gif --gif-scale " + std::to_string(scale) + " --screen end.png");
      ASSERT_EQ(r.status, c.lengthMs ? 124 : 0) << r.err;
      Gif gif;
      ASSERT_TRUE(Decode(dir_ / "run.gif", &gif));
      EXPECT_EQ(gif.width, 320 * scale);
      EXPECT_EQ(gif.height, 240 * scale);
      ASSERT_GT(gif.frames.size(), 10u);
      if (c.lengthMs) {
        EXPECT_LE(std::max(gif.totalCs * 10, c.lengthMs) - std::min(gif.totalCs * 10, c.lengthMs), 10u);
      }
      // Frame i shows from its start to the next one's: the headless shot at the next one's start
      // shows the same screen. The last is the screen at the end.
      std::multimap<uint64_t, std::string> shots(c.lines.begin(), c.lines.end());
      for (size_t i = 0; i + 1 < gif.frames.size(); i++)
        shots.emplace(gif.frames[i + 1].startCs * 10, "shot f" + std::to_string(i) + ".png");
      std::string withShots;
      for (const auto& [ms, line] : shots) withShots += std::to_string(ms) + " " + line + "\n";
      fs::remove(dir_ / "Top.dat");
      Run(withShots, "");
      bool anyLocal = false;
      for (size_t i = 0; i < gif.frames.size(); i++) {
        pc::RgbImage shot;
        const fs::path file =
            i + 1 < gif.frames.size() ? dir_ / ("f" + std::to_string(i) + ".png") : dir_ / "end.png";
        ASSERT_TRUE(pc::ReadPng(file, &shot)) << file;
        EXPECT_TRUE(Scaled(shot, gif.width, gif.height) == gif.frames[i].rgb)
            << "frame " << i << " at " << gif.frames[i].startCs << " cs";
        anyLocal |= gif.frames[i].localPalette;
      }
      if (!c.lengthMs) {
        EXPECT_TRUE(anyLocal) << "the text screen's colours are not the menu's";
      }
    }
}

TEST_F(GifExport, BadScaleOrPathIsRefusedBeforeTheRun) {
  for (const char* args : {"--gif run.gif --gif-scale 0", "--gif run.gif --gif-scale 9", "--gif-scale 2",
                           "--gif run.gif --gif-scale x", "--gif no/such/dir/run.gif"}) {
    EXPECT_EQ(Run("100 end\n", args).status, 2) << args;
    EXPECT_FALSE(fs::exists(dir_ / "run.gif")) << args;
    EXPECT_FALSE(fs::exists(dir_ / "Top.dat")) << args;
  }
}

}  // namespace

namespace {

// The README's picture: docs/pictures/game.gif is what korvo-headless --gif makes of the committed
// recording docs/recordings/game.replay. KORVO_UPDATE_GOLDEN=1 makes it again, after a deliberate change
// to what the screens show.
TEST_F(GifExport, GoldenGifOfTheReadmeIsMadeFromItsRecording) {
  const fs::path docs = fs::path(KORVO_SOURCE_DIR) / "docs";
  const std::string args = "--gif game.gif --gif-scale 2";
  const Result r = Run(test::ReadFile(docs / "recordings" / "game.replay"), args, "game.replay");
  ASSERT_EQ(r.status, 0) << r.err;
  const char* update = std::getenv("KORVO_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    fs::copy_file(dir_ / "game.gif", docs / "pictures" / "game.gif", fs::copy_options::overwrite_existing);
    std::printf("recorded docs/pictures/game.gif\n");
  }
  Gif made, committed;
  ASSERT_TRUE(Decode(dir_ / "game.gif", &made));
  ASSERT_TRUE(Decode(docs / "pictures" / "game.gif", &committed));
  EXPECT_EQ(made.width, committed.width);
  EXPECT_EQ(made.totalCs, committed.totalCs);
  ASSERT_EQ(made.frames.size(), committed.frames.size());
  for (size_t i = 0; i < made.frames.size(); i++) {
    EXPECT_EQ(made.frames[i].startCs, committed.frames[i].startCs) << "frame " << i;
    EXPECT_TRUE(made.frames[i].rgb == committed.frames[i].rgb) << "frame " << i << " differs";
  }
}

}  // namespace
