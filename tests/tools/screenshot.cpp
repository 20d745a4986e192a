// screenshot: runs the programs to the screens shown in README and writes each as an SVG.
//
//   screenshot [--out DIR] [NAME...]   the named scenes (all when none is named) into DIR
//                                      (default: the current directory) as NAME.svg
//   screenshot --list                  the scenes' names, one a line
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/tools/screenshot_scenes.h"

namespace {

int Usage() {
  std::cerr << "usage: screenshot [--out DIR] [NAME...] | --list\n";
  return 2;
}

const testkit::Scene* Find(std::string_view name) {
  for (const testkit::Scene& scene : testkit::Scenes()) {
    if (scene.name == name) return &scene;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path out = ".";
  std::vector<const testkit::Scene*> chosen;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--list") {
      for (const testkit::Scene& scene : testkit::Scenes()) {
        std::cout << scene.name << "\t" << scene.what << "\n";
      }
      return 0;
    }
    if (arg == "--out") {
      if (++i == argc) return Usage();
      out = argv[i];
    } else if (const testkit::Scene* scene = Find(arg)) {
      chosen.push_back(scene);
    } else {
      std::cerr << "screenshot: no scene named " << arg << " (see --list)\n";
      return 2;
    }
  }
  if (chosen.empty()) {
    for (const testkit::Scene& scene : testkit::Scenes()) chosen.push_back(&scene);
  }
  try {
    std::filesystem::create_directories(out);
    for (const testkit::Scene* scene : chosen) {
      const std::filesystem::path file = out / (std::string(scene->name) + ".svg");
      const std::string svg = testkit::Shoot(*scene);
      std::ofstream stream(file, std::ios::binary | std::ios::trunc);
      stream << svg;
      stream.close();
      if (!stream) throw std::runtime_error("cannot write " + file.string());
      std::cout << file.string() << "\n";
    }
  } catch (const std::exception& e) {
    std::cerr << "screenshot: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
