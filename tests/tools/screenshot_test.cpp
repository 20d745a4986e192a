// The screenshot tool against the images kept in docs/screenshots: each scene, run now through
// the tool itself, gives exactly its image, every image is a scene's, and README shows them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/headless_run.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/screenshot_scenes.h"

namespace testkit {
namespace {

const std::filesystem::path ImageDir = SCREENSHOTS_DIR;
const std::filesystem::path Readme = README_PATH;

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// "" when the two images are the same, else the first line that differs.
std::string FirstDifference(const std::string& want, const std::string& got) {
  if (want == got) return "";
  std::istringstream w(want);
  std::istringstream g(got);
  std::string wl;
  std::string gl;
  for (int line = 1;; ++line) {
    const bool more_w = static_cast<bool>(std::getline(w, wl));
    const bool more_g = static_cast<bool>(std::getline(g, gl));
    if (!more_w && !more_g) return "the same lines, other line ends";
    if (wl != gl || more_w != more_g) {
      return "line " + std::to_string(line) + ": kept \"" + (more_w ? wl : "<end>") + "\", now \"" +
             (more_g ? gl : "<end>") + "\"";
    }
  }
}

HeadlessResult RunTool(const std::vector<std::string>& args) {
  ChildSpec child;
  child.argv = {SCREENSHOT_PATH};
  child.argv.insert(child.argv.end(), args.begin(), args.end());
  return HeadlessRun(child);
}

}  // namespace

// A scene by its name in test messages.
void PrintTo(const Scene& scene, std::ostream* out) {
  *out << scene.name;
}

namespace {

class ScreenshotSceneTest : public ::testing::TestWithParam<Scene> {};

TEST_P(ScreenshotSceneTest, TheToolGivesTheKeptImage) {
  const Scene& scene = GetParam();
  TempDir out;
  const HeadlessResult run = RunTool({"--out", out.str(), std::string(scene.name)});
  ASSERT_EQ(run.status, ProcessStatus::Exited(0)) << run.err;
  const std::string file = std::string(scene.name) + ".svg";
  EXPECT_EQ(run.out, (out / file).string() + "\n");
  EXPECT_EQ(FirstDifference(Slurp(ImageDir / file), out.Read(file)), "")
      << file << " no longer shows the program; rebuild the images with the screenshots target";
}

INSTANTIATE_TEST_SUITE_P(Scenes, ScreenshotSceneTest, ::testing::ValuesIn(Scenes()),
                         [](const ::testing::TestParamInfo<Scene>& info) {
                           std::string name(info.param.name);
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(ScreenshotImages, EveryKeptImageIsASceneAndReadmeShowsEach) {
  std::set<std::string> scenes;
  for (const Scene& scene : Scenes()) scenes.insert(std::string(scene.name) + ".svg");
  std::set<std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(ImageDir)) {
    kept.insert(entry.path().filename().string());
  }
  EXPECT_EQ(kept, scenes);
  const std::string readme = Slurp(Readme);
  for (const std::string& file : scenes) {
    EXPECT_NE(readme.find("](docs/screenshots/" + file + ")"), std::string::npos)
        << "README does not show " << file;
  }
}

TEST(ScreenshotTool, RefusesAnUnknownSceneAndWritesNothing) {
  TempDir out;
  const HeadlessResult run = RunTool({"--out", out.str(), "bankedit-start-menu", "no-such"});
  EXPECT_EQ(run.status, ProcessStatus::Exited(2));
  EXPECT_EQ(run.err, "screenshot: no scene named no-such (see --list)\n");
  EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

}  // namespace
}  // namespace testkit
