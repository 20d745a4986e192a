// Prints how long --export and --import of a full bank of 500 questions take, through the real
// file system, against reading and writing the same bytes with plain calls (read the bank and
// write the CSV; read the CSV and write a new bank, fsync and rename). Not a test: the figures
// vary with the machine.
//
//   csv_bench [repetitions] [--rows]   (default 50; the median of each is printed; --rows: the
//                                      figures as rows of bench/run's table)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bankedit/commands/command_line.h"
#include "bankedit/questions/question_record.h"
#include "bench/figures.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

std::string FullBank() {
  std::string bank;
  for (int n = 1; n <= 501; ++n) {
    bankedit::QuestionRecord record;
    record.SetQuestionNo(static_cast<std::int16_t>(n));
    const std::string k = std::to_string(n);
    record.StoreField(bankedit::Field::QuestionText,
                      n == 501 ? "" : "Question " + k + ", \"quoted\" \x82\xC4\xB0 and more words");
    for (auto field : {bankedit::Field::ChoiceA, bankedit::Field::ChoiceB, bankedit::Field::ChoiceC,
                       bankedit::Field::ChoiceD}) {
      record.StoreField(field, "A choice of some length for " + k);
    }
    record.StoreField(bankedit::Field::CorrectAnswer, "B");
    bank.append(reinterpret_cast<const char*>(record.bytes().data()), bankedit::RecordSize);
  }
  return bank;
}

std::string ReadFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  std::string bytes;
  char chunk[65536];
  for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, got);
  ::close(fd);
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes, bool sync) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::abort();
  }
  if (sync) ::fsync(fd);
  ::close(fd);
}

int Command(std::vector<const char*> argv) {
  argv.insert(argv.begin(), "bankedit");
  const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const bankedit::CommandStreams streams{.in = 0, .out = out, .err = [](std::string_view text) {
                                           std::fwrite(text.data(), 1, text.size(), stderr);
                                         }};
  const int status =
      bankedit::RunCommand(bankedit::ParseCommandLine(static_cast<int>(argv.size()), argv.data()),
                           common::PosixFileSystem(), streams);
  ::close(out);
  return status;
}

template <typename Work>
double MedianMs(int repetitions, Work work) {
  std::vector<double> times;
  for (int i = 0; i < repetitions; ++i) {
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return bench::Median(times);
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = bench::Repetitions(argc, argv, 50);
  const bool rows_only = bench::RowsWanted(argc, argv);
  const fs::path dir = fs::temp_directory_path() / ("csv_bench." + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  const std::string bank = FullBank();
  WriteFile("QUESTION.DAT", bank, false);
  if (Command({"--export", "bank.csv"}) != 0) std::abort();
  const std::string csv = ReadFile("bank.csv");

  const double export_ms = MedianMs(repetitions, [] { Command({"--export", "out.csv"}); });
  const double plain_export_ms = MedianMs(repetitions, [&] {
    const std::string read = ReadFile("QUESTION.DAT");
    WriteFile("plain.csv", csv, false);
  });
  const double import_ms = MedianMs(repetitions, [] { Command({"--import", "bank.csv"}); });
  const double plain_import_ms = MedianMs(repetitions, [&] {
    const std::string read = ReadFile("bank.csv");
    const std::string old = ReadFile("QUESTION.DAT");
    WriteFile("plain.new", bank, true);
    ::rename("plain.new", "plain.dat");
  });
  if (ReadFile("QUESTION.DAT") != bank) std::abort();  // the import gave the same bank back

  if (rows_only) {
    const std::string runs = " (" + std::to_string(repetitions) + " runs)";
    bench::Emit({"File work", "--export of 500 questions" + runs, export_ms,
                 "plain read of the bank, write of the same CSV", plain_export_ms, "ms"});
    bench::Emit({"File work", "--import of 500 questions" + runs, import_ms,
                 "plain reads, write of the same bank, fsync, rename", plain_import_ms, "ms"});
  } else {
    std::printf("CSV of 500 questions (%zu bytes; bank %zu bytes), median of %d runs\n", csv.size(),
                bank.size(), repetitions);
    std::printf("  --export to a file           %8.3f ms   plain read + write %8.3f ms\n",
                export_ms, plain_export_ms);
    std::printf(
        "  --import from a file         %8.3f ms   plain reads + write, fsync, rename "
        "%8.3f ms\n",
        import_ms, plain_import_ms);
  }
  fs::current_path("/");
  fs::remove_all(dir);
  return 0;
}
