// The fatal report names the source file of the failing call by its number in its program's list
// of source files. A file that can make the report but is missing from the list would get a
// hashed number instead, silently; so these tests read the program sources and hold each list
// against the files that can reach the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bankedit/errors/errors.h"
#include "doorsetup/run_location.h"

namespace {

namespace fs = std::filesystem;

// Source files by their path from the top of the tree ("bankedit/console/line_input.cpp").
using SourceTree = std::map<std::string, std::string>;

// The folders whose headers a program's sources include.
constexpr const char* SourceFolders[] = {"common", "terminal", "bankedit", "doorsetup"};

SourceTree ReadSourceTree(const fs::path& root) {
  SourceTree tree;
  for (const char* folder : SourceFolders) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const fs::path& path = entry.path();
      if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h")) {
        continue;
      }
      std::ifstream in(path, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      tree[fs::relative(path, root).generic_string()] = text.str();
    }
  }
  return tree;
}

std::string Basename(const std::string& path) {
  return fs::path(path).filename().string();
}

bool IsHeader(const std::string& path) {
  return fs::path(path).extension() == ".h";
}

std::size_t CountMatches(const std::string& text, const std::regex& pattern) {
  return static_cast<std::size_t>(
      std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), {}));
}

const std::regex CallerLocationDefault(R"(=\s*std::source_location::current\(\))");
const std::regex CurrentLocation(R"(source_location::current\(\))");
const std::regex QuotedInclude(R"re(#\s*include\s*"([^"]+)")re");

// A default argument is evaluated where the function is called, not where it is declared: a
// header that declares one hands the caller's own location on.
bool DeclaresCallerLocationDefault(const std::string& text) {
  return CountMatches(text, CallerLocationDefault) > 0;
}

// std::source_location::current() other than as a default argument: the location of this file.
bool TakesItsOwnLocation(const std::string& text) {
  return CountMatches(text, CurrentLocation) > CountMatches(text, CallerLocationDefault);
}

std::vector<std::string> QuotedIncludes(const std::string& text) {
  std::vector<std::string> includes;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), QuotedInclude);
       it != std::sregex_iterator(); ++it) {
    includes.push_back((*it)[1].str());
  }
  return includes;
}

// Whether `path`, or a header it includes (directly or through others), declares a function whose
// location defaults to the caller's: code that includes it can call one and be named.
bool ReachesCallerLocationDefault(const SourceTree& tree, const std::string& path,
                                  std::set<std::string>& seen) {
  if (!seen.insert(path).second) return false;
  const auto file = tree.find(path);
  if (file == tree.end()) return false;  // a system or test header: none of the programs' own
  if (DeclaresCallerLocationDefault(file->second)) return true;
  for (const std::string& include : QuotedIncludes(file->second)) {
    if (ReachesCallerLocationDefault(tree, include, seen)) return true;
  }
  return false;
}

// The files below `folder` that can make a fatal report name them: a source file that takes or
// passes a std::source_location, or that includes the declaration of a function whose location
// defaults to the caller's; and any file, a header too, that takes its own location. A header that
// only passes its caller's location on is never named itself.
std::vector<std::string> CallSites(const SourceTree& tree, const std::string& folder) {
  std::vector<std::string> sites;
  for (const auto& [path, text] : tree) {
    if (!path.starts_with(folder + "/")) continue;
    std::set<std::string> seen;
    const bool site = TakesItsOwnLocation(text) ||
                      (!IsHeader(path) && (text.find("source_location") != std::string::npos ||
                                           ReachesCallerLocationDefault(tree, path, seen)));
    if (site) sites.push_back(path);
  }
  return sites;
}

// Basenames that stand for more than one file below `folder`, with the files.
std::map<std::string, std::vector<std::string>> SharedBasenames(const SourceTree& tree,
                                                                const std::string& folder) {
  std::map<std::string, std::vector<std::string>> files;
  for (const auto& entry : tree) {
    if (entry.first.starts_with(folder + "/")) {
      files[Basename(entry.first)].push_back(entry.first);
    }
  }
  std::erase_if(files, [](const auto& entry) { return entry.second.size() < 2; });
  return files;
}

// ---- How the sources are read, on a small tree ----

const SourceTree SampleTree = {
    {"lib/report.h",
     "void Fail(int code,\n          std::source_location where = "
     "std::source_location::current());\n"},
    {"lib/plain.h", "int Plain();\n"},
    {"prog/api.h", "#include \"lib/report.h\"\n"},
    {"prog/forwards.h",
     "inline void Check(int c, std::source_location where = std::source_location::current()) {\n"
     "  if (c) Fail(c, where);\n}\n"},
    {"prog/own.h", "inline void Stop() { Fail(1, std::source_location::current()); }\n"},
    {"prog/takes.cpp", "void Run(const std::source_location& where) { Fail(2, where); }\n"},
    {"prog/direct.cpp", "#include \"lib/report.h\"\nvoid Go() { Fail(3); }\n"},
    {"prog/through.cpp", "#include \"prog/api.h\"\n"},
    {"prog/own_header.cpp", "#include \"prog/forwards.h\"\n"},
    {"prog/sub/deep.cpp", "#include <vector>\n#include \"prog/api.h\"\n"},
    {"prog/unrelated.cpp", "#include \"lib/plain.h\"\n#include \"prog/other.h\"\n"},
    {"prog/cycle_a.h", "#include \"prog/cycle_b.h\"\n"},
    {"prog/cycle_b.h", "#include \"prog/cycle_a.h\"\n"},
    {"prog/cycle.cpp", "#include \"prog/cycle_a.h\"\n"},
    {"prog/x/util.cpp", ""},
    {"prog/y/util.cpp", ""},
    {"other/takes.cpp", "std::source_location where;\n"},
};

TEST(SourceFileScan, FindsEachWayAFileCanBeNamedByTheReport) {
  const std::vector<std::string> expected = {
      "prog/direct.cpp",      // calls a function that defaults to its location
      "prog/own.h",           // takes its own location
      "prog/own_header.cpp",  // includes one that defaults to the caller's
      "prog/sub/deep.cpp",    // the same from a subfolder
      "prog/takes.cpp",       // takes and passes a location
      "prog/through.cpp",     // includes it through a header
  };
  EXPECT_EQ(CallSites(SampleTree, "prog"), expected);
}

TEST(SourceFileScan, FindsFilesThatShareABasename) {
  const std::map<std::string, std::vector<std::string>> expected = {
      {"util.cpp", {"prog/x/util.cpp", "prog/y/util.cpp"}}};
  EXPECT_EQ(SharedBasenames(SampleTree, "prog"), expected);
}

// ---- The programs' lists against their sources ----

struct Program {
  const char* folder;
  std::span<const std::string_view> numbered_files;
  std::uint16_t (*file_number)(std::string_view);
};

void PrintTo(const Program& program, std::ostream* os) {
  *os << program.folder;
}

class NumberedSourceFiles : public ::testing::TestWithParam<Program> {
 protected:
  static const SourceTree& Tree() {
    static const SourceTree tree = ReadSourceTree(PROJECT_SOURCE_DIR);
    return tree;
  }
};

TEST_P(NumberedSourceFiles, EveryFileThatCanMakeTheReportHasItsNumber) {
  const Program& program = GetParam();
  const std::vector<std::string> sites = CallSites(Tree(), program.folder);
  // The program's main.cpp runs it and so is always one: an empty scan read the wrong tree.
  ASSERT_NE(std::find(sites.begin(), sites.end(), std::string(program.folder) + "/main.cpp"),
            sites.end())
      << "no call sites found below " << PROJECT_SOURCE_DIR << "/" << program.folder;
  const std::span<const std::string_view> files = program.numbered_files;
  for (const std::string& site : sites) {
    const std::uint16_t number = program.file_number(site);
    if (number >= 0x8000) {
      ADD_FAILURE() << site << " can make the fatal report but is not in " << program.folder
                    << "'s numbered source files";
    } else if (number == 0 || number > files.size()) {
      ADD_FAILURE() << site << " has number " << number << ", not one of the list's";
    } else {
      // The number the report uses is the file's place in the list.
      EXPECT_EQ(files[number - 1], Basename(site)) << site;
    }
  }
}

TEST_P(NumberedSourceFiles, NoTwoFilesShareABasename) {
  // Only the basename counts in the report, so two files of that name would share a number.
  const auto shared = SharedBasenames(Tree(), GetParam().folder);
  for (const auto& [basename, paths] : shared) {
    ADD_FAILURE() << basename << " stands for " << paths.size() << " files, " << paths.front()
                  << " and " << paths.back();
  }
}

TEST_P(NumberedSourceFiles, NamesEachFileOnce) {
  const std::span<const std::string_view> files = GetParam().numbered_files;
  ASSERT_FALSE(files.empty());
  std::set<std::string_view> seen;
  for (const std::string_view file : files) {
    EXPECT_TRUE(seen.insert(file).second) << file << " is numbered twice";
    EXPECT_EQ(file.find('/'), std::string_view::npos) << file << " is not a basename";
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, NumberedSourceFiles,
                         ::testing::Values(Program{"bankedit", bankedit::NumberedSourceFiles,
                                                   bankedit::SourceFileNumber},
                                           Program{"doorsetup", doorsetup::NumberedSourceFiles,
                                                   doorsetup::SourceFileNumber}),
                         [](const ::testing::TestParamInfo<Program>& info) {
                           return std::string(info.param.folder);
                         });

}  // namespace
