// The CSV import's memory stays bounded by what the bank needs, not by its input: on the worst
// inputs up to the CSV's size bound (16 MiB of empty rows, of short refused rows, one row of 16
// million commas, one field of 16 MiB) bankedit's peak stays below 64 MiB, and at most 100
// problems are printed, then how many more. Outside the address sanitizer only, whose own
// bookkeeping grows with the work (and whose speed makes 16 MiB of rows a minute's work).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/bankedit_e2e.h"
#include "tests/support/headless_run.h"
#include "tests/support/temp_dir.h"

namespace testkit {
namespace {

constexpr std::size_t Bound = std::size_t{16} << 20;
constexpr long LimitKb = 64 * 1024;

TEST(CsvMemory, TheWorstInputsStayBelowTheBound) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "memory is measured outside the address sanitizer";
#endif
  struct Case {
    const char* name;
    std::string head;
    std::string repeat;
    std::string tail;
    int status;
    std::size_t problem_lines;  // on standard error
  };
  const Case cases[] = {
      {"empty rows", "", ",,,,,,\r\n", "", 0, 0},
      {"short refused rows", "", "x\r\n", "", 1, 101},
      {"one row of commas, empty past the seventh", "1", ",", "\r\n", 0, 0},
      {"one row of commas, then a field", "1", ",", "x\r\n", 1, 1},
      {"one field of 16 MiB", "1,\"", "q", "\",a,b,c,d,A\r\n", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    {
      std::ofstream out(dir / "in.csv", std::ios::binary);
      const std::string header = "number,question,a,b,c,d,answer\r\n";
      std::size_t size = header.size() + c.head.size() + c.tail.size();
      out << header << c.head;
      std::string block;
      while (block.size() < 65536) block += c.repeat;
      for (; size + block.size() <= Bound; size += block.size()) out << block;
      for (; size + c.repeat.size() <= Bound; size += c.repeat.size()) out << c.repeat;
      out << c.tail;
    }
    ChildSpec child;
    child.argv = {PEAK_MEMORY_PATH, BANKEDIT_PATH, "--import", "in.csv"};
    child.cwd = dir.str();
    const HeadlessResult r = HeadlessRun(child, {});
    EXPECT_EQ(r.status, ProcessStatus::Exited(c.status));
    constexpr std::string_view Peak = "peak_rss_kb=";
    const std::size_t at = r.err.rfind(Peak);
    ASSERT_NE(at, std::string::npos);
    const long peak_kb = std::atol(r.err.c_str() + at + Peak.size());
    const std::string said = r.err.substr(0, at);
    EXPECT_EQ(static_cast<std::size_t>(std::count(said.begin(), said.end(), '\n')), c.problem_lines)
        << said.substr(0, 400);
    EXPECT_LT(peak_kb, LimitKb);
  }
}

// The bank's own bound: a sparse bank of 63 MiB (under the 64 MiB a bank may be) is checked,
// imported into, replaced and exported below 64 MiB, its records past 501 copied, never held.
TEST(CsvMemory, ABankNearItsBoundStaysBelowTheBound) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "memory is measured outside the address sanitizer";
#endif
  constexpr std::uintmax_t BankBytes = std::uintmax_t{63} << 20;
  struct Case {
    std::vector<const char*> args;
    int status;
  };
  const Case cases[] = {
      {{"--check"}, 1},  // records of zero bytes
      {{"--import", "in.csv"}, 0},
      {{"--replace", "in.csv"}, 0},
      {{"--export", "out.csv"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const TempDir dir;
    dir.Write("in.csv", "number,question,a,b,c,d,answer\r\n2,New,a,b,c,d,A\r\n");
    dir.Write("QUESTION.DAT", "");
    std::filesystem::resize_file(dir / "QUESTION.DAT", BankBytes);
    ChildSpec child;
    child.argv = {PEAK_MEMORY_PATH, BANKEDIT_PATH};
    child.argv.insert(child.argv.end(), c.args.begin(), c.args.end());
    child.cwd = dir.str();
    const HeadlessResult r = HeadlessRun(child, {});
    EXPECT_EQ(r.status, ProcessStatus::Exited(c.status)) << r.err.substr(0, 400);
    EXPECT_EQ(std::filesystem::file_size(dir / "QUESTION.DAT"), BankBytes);
    constexpr std::string_view Peak = "peak_rss_kb=";
    const std::size_t at = r.err.rfind(Peak);
    ASSERT_NE(at, std::string::npos);
    EXPECT_LT(std::atol(r.err.c_str() + at + Peak.size()), LimitKb);
  }
}

}  // namespace
}  // namespace testkit
