// Prints how long the list maker's record work takes through QuestionFile and the real file
// system, against a plain loop of the same positioned reads and writes on a raw descriptor, on a
// new file and on an existing 501-record file. Not a test: the figures vary with the machine.
//
//   list_maker [repetitions] [--rows]   (default 200; the median of each is printed; --rows: the
//                                        figures for the benchmark table)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bankedit/questions/question_file.h"
#include "bankedit/questions/question_record.h"
#include "bench/figures.h"
#include "common/file_system.h"

namespace {

using Clock = std::chrono::steady_clock;

// What the list maker does between its confirmation and its closing message.
void ListMakerRecords(const std::string& path) {
  bankedit::QuestionFile file(common::PosixFileSystem(), path);
  bankedit::QuestionRecord current;
  file.Open();
  for (std::int32_t n = 1; n <= bankedit::BlankListSize; ++n) {
    file.Read(n, current);
    current.SetQuestionNo(static_cast<std::int16_t>(n));
    current.StoreField(bankedit::Field::QuestionText, "");
    file.Write(n, current);
  }
  file.Close();
}

// The least the same work can cost: one pread and one pwrite per record, nothing checked.
void PlainLoop(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) std::abort();
  std::uint8_t record[bankedit::RecordSize];
  for (int n = 1; n <= bankedit::BlankListSize; ++n) {
    const off_t at = bankedit::RecordStart(n);
    const ssize_t got = ::pread(fd, record, sizeof record, at);
    if (got < 0) std::abort();
    std::fill(record + got, record + sizeof record, std::uint8_t{0});
    record[0] = static_cast<std::uint8_t>(n & 0xFF);
    record[1] = static_cast<std::uint8_t>(n >> 8);
    std::fill(record + 2, record + 62, std::uint8_t{' '});
    if (::pwrite(fd, record, sizeof record, at) != static_cast<ssize_t>(sizeof record)) {
      std::abort();
    }
  }
  ::close(fd);
}

struct Scenario {
  const char* name;
  bool existing;  // a 501-record file is there before each run; otherwise no file
};

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = bench::Repetitions(argc, argv, 200);
  const bool rows_only = bench::RowsWanted(argc, argv);
  char dir_template[] = "/tmp/list_maker_bench.XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) return 1;
  const std::filesystem::path dir = dir_template;
  const std::string path = (dir / bankedit::QuestionFileName).string();
  const std::string existing(bankedit::BlankListSize * bankedit::RecordSize, 'q');

  auto prepare = [&](const Scenario& scenario) {
    std::filesystem::remove(path);
    if (!scenario.existing) return;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 ||
        ::write(fd, existing.data(), existing.size()) != static_cast<ssize_t>(existing.size())) {
      std::abort();
    }
    ::close(fd);
  };
  auto time_one = [&](const Scenario& scenario, void (*work)(const std::string&)) {
    prepare(scenario);
    const auto start = Clock::now();
    work(path);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  };

  if (!rows_only) {
    std::printf("%d repetitions, median microseconds per run of 501 records\n", repetitions);
    std::printf("%-20s %12s %12s %8s\n", "file", "list maker", "plain loop", "ratio");
  }
  for (const Scenario& scenario :
       {Scenario{"new file", false}, Scenario{"existing 501 records", true}}) {
    std::vector<double> ours, plain;
    for (int i = 0; i < repetitions; ++i) {
      // Alternate the order so that neither side always runs on a warm cache.
      if (i % 2 == 0) {
        ours.push_back(time_one(scenario, ListMakerRecords));
        plain.push_back(time_one(scenario, PlainLoop));
      } else {
        plain.push_back(time_one(scenario, PlainLoop));
        ours.push_back(time_one(scenario, ListMakerRecords));
      }
    }
    const double a = bench::Median(ours), b = bench::Median(plain);
    if (rows_only) {
      bench::Emit({"File work",
                   std::string("list maker, 501 records, ") + scenario.name + " (" +
                       std::to_string(repetitions) + " runs)",
                   a, "plain loop, same reads and writes", b, "us"});
      continue;
    }
    std::printf("%-20s %12.1f %12.1f %7.2fx\n", scenario.name, a, b, a / b);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
