// Hostile question files: every byte value in every field shown through every bankedit screen
// that shows a record, with the raw bytes sent to the terminal checked for anything of the
// data's own; files of odd lengths; a sparse file reaching the last record there can be; and
// QUESTION.DAT shrinking, vanishing or replaced while bankedit runs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/bankedit_e2e.h"
#include "tests/support/headless_run.h"
#include "tests/support/hostile_tally.h"
#include "tests/support/prompt_tour.h"

namespace testkit {
namespace {

// What may reach the terminal: the renderer's own control sequences (CSI with numeric
// parameters and the finals it uses, DECTCEM, DECSCUSR), CR, LF, BS, the bell, and UTF-8 text of
// printable code points. Any other escape (OSC, DCS, a bare ESC x), C0 or DEL byte, C1 code
// point or broken UTF-8 came from somewhere else.
testing::AssertionResult OnlyOwnSequences(const std::string& raw) {
  auto fail = [&](std::size_t at, std::string_view what) {
    return testing::AssertionFailure()
           << what << " at byte " << at << ": \"" << raw.substr(at > 8 ? at - 8 : 0, 24) << "\"";
  };
  constexpr std::string_view Finals = "mHJKrSTABCDGdLM@PXq";
  for (std::size_t i = 0; i < raw.size();) {
    const auto b = static_cast<unsigned char>(raw[i]);
    if (b == 0x1b) {
      if (i + 1 >= raw.size() || raw[i + 1] != '[') return fail(i, "an escape that is no CSI");
      std::size_t j = i + 2;
      const bool private_mode = j < raw.size() && raw[j] == '?';
      if (private_mode) ++j;
      while (j < raw.size() && (std::isdigit(static_cast<unsigned char>(raw[j])) || raw[j] == ';'))
        ++j;
      if (j < raw.size() && raw[j] == ' ') {
        if (private_mode || j + 1 >= raw.size() || raw[j + 1] != 'q') return fail(i, "a CSI");
        i = j + 2;
        continue;
      }
      if (j >= raw.size()) return fail(i, "a CSI cut short");
      const std::string params = raw.substr(i + 2, j - i - 2);
      if (private_mode ? (params != "?25" || (raw[j] != 'h' && raw[j] != 'l'))
                       : Finals.find(raw[j]) == std::string_view::npos) {
        return fail(i, "a CSI the renderer never sends");
      }
      i = j + 1;
      continue;
    }
    if (b < 0x20 || b == 0x7f) {
      if (b != '\r' && b != '\n' && b != '\b' && b != '\a') return fail(i, "a control byte");
      ++i;
      continue;
    }
    if (b < 0x80) {
      ++i;
      continue;
    }
    const int extra = b >= 0xf0 ? 3 : b >= 0xe0 ? 2 : b >= 0xc2 ? 1 : -1;
    if (extra < 0 || b > 0xf4 || i + static_cast<std::size_t>(extra) >= raw.size() + 1) {
      return fail(i, "broken UTF-8");
    }
    char32_t cp = b & (0x3f >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(raw[i + static_cast<std::size_t>(k)]);
      if ((c & 0xc0) != 0x80) return fail(i, "broken UTF-8");
      cp = (cp << 6) | (c & 0x3f);
    }
    if (cp >= 0x80 && cp <= 0x9f) return fail(i, "a C1 control");
    i += static_cast<std::size_t>(extra) + 1;
  }
  return testing::AssertionSuccess();
}

TEST(OnlyOwnSequences, TellsTheRenderersBytesFromAnyOther) {
  struct Case {
    std::string bytes;
    bool own;
  };
  const Case cases[] = {
      {"\x1b[0m\x1b[97;40m\x1b[3;5HA\xe2\x86\x90\x1b[K\x1b[?25h\x1b[4 q\a\r\n\b", true},
      {"\x1b[2;24r\n\x1b[r\x1b[2J", true},
      {"\x1b]0;title\a", false},
      {"\x1bP1$q\x1b\\", false},
      {"\x1b"
       "c",
       false},
      {"\x1b[?1049h", false},
      {"A\x9b"
       "31m",
       false},
      {"\xc2\x9b", false},  // U+009B, the C1 CSI
      {"\t", false},
      {"\x0b", false},
      {"\x7f", false},
      {"\x1b[", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bool(OnlyOwnSequences(c.bytes)), c.own) << testing::PrintToString(c.bytes);
  }
}

// Records 1 to 256 hold every byte value in every field between them: field f of record r
// (0-based) holds r + f + j at its position j, the answer holds r. Records 257 on hold escape
// sequences, OSC strings and C1 bytes whole, one to a field.
constexpr int SweepRecords = 256;
const std::vector<std::string> Sequences = {
    "\x1b]0;HOSTILE TITLE\a",
    "\x1b]52;c;SGVsbG8=\a",
    "\x1b[2J\x1b[H",
    "\x1bP+q544e\x1b\\",
    "\x9b"
    "31m\x9d"
    "0;x\x9c",
    "\x1b[?1049h\x1b"
    "c",
    "\x1b]8;;http://x\x1b\\L",
    "\x1b[6n\x1b[c",
    "\x1b[31mRED\x1b[0m",
    "\x90q\x9c\x9e\x9f\x8f\x8e",
    "\x1b#8\x1b(0",
    "\x1b]4;1;rgb:ff/00/00\a",
};
constexpr int SequenceRecords = 2;  // six fields each
constexpr int BlankSlot = SweepRecords + SequenceRecords + 1;

std::string SweepRecord(int r) {
  std::string bytes(RecordSize, '\0');
  bytes[0] = static_cast<char>((r + 1) & 0xff);
  bytes[1] = static_cast<char>((r + 1) >> 8);
  for (int f = 0; f < 5; ++f) {
    for (int j = 0; j < 60; ++j) bytes[2 + 60 * f + j] = static_cast<char>((r + f + j) & 0xff);
  }
  bytes[302] = static_cast<char>(r & 0xff);
  return bytes;
}

std::string SequenceRecord(int k) {
  std::string bytes(RecordSize, ' ');
  const int n = SweepRecords + k + 1;
  bytes[0] = static_cast<char>(n & 0xff);
  bytes[1] = static_cast<char>(n >> 8);
  for (int f = 0; f < 5; ++f) {
    const std::string& seq = Sequences[static_cast<std::size_t>(6 * k + f)];
    bytes.replace(static_cast<std::size_t>(2 + 60 * f), seq.size(), seq);
  }
  bytes[302] = Sequences[static_cast<std::size_t>(6 * k + 5)][0];  // an ESC or a C1 byte
  return bytes;
}

std::string HostileFile() {
  std::string file;
  for (int r = 0; r < SweepRecords; ++r) file += SweepRecord(r);
  for (int k = 0; k < SequenceRecords; ++k) file += SequenceRecord(k);
  file += BlankRecord(BlankSlot);
  return file;
}

// The records one case shows: 16 of the sweep, or the ones of sequences.
struct ShowCase {
  int first, last;
};
std::vector<ShowCase> ShowCases() {
  std::vector<ShowCase> cases;
  for (int first = 1; first <= SweepRecords; first += 16) cases.push_back({first, first + 15});
  cases.push_back({SweepRecords + 1, SweepRecords + SequenceRecords});
  return cases;
}

void PrintTo(const ShowCase& c, std::ostream* os) {
  *os << "records " << c.first << " to " << c.last;
}

class HostileRecordsShown : public testing::TestWithParam<ShowCase> {
 protected:
  void SetUp() override { dir_.Write("QUESTION.DAT", HostileFile()); }
  // A line input waits, and `text` stands on the screen (wrapped, perhaps, wherever the record's
  // own control codes left the cursor). Keys typed ahead are kept, so this only paces the keys.
  testing::AssertionResult WaitForLine(PtySession& s, std::string_view text) {
    return s.WaitFor(
        [&](const PtySession& p) {
          std::string screen;
          for (int row = 1; row <= p.rows(); ++row) screen += p.RowText(row);
          return p.Cursor().visible && screen.find(text) != std::string::npos;
        },
        "a line input after \"" + std::string(text) + "\"");
  }
  TempDir dir_;
};

constexpr std::string_view ViewNumber = "ENTER THE QUESTION TO VIEW (1 TO 500) => ";
constexpr std::string_view Continue = "<PRESS ENTER TO CONTINUE>";
constexpr std::string_view WhichField = "EDIT WHICH FIELD (1 - 6) => ";
constexpr std::string_view EditMore = "DO YOU WISH TO EDIT MORE ON THIS QUESTION? (Y/N) => ? ";
constexpr std::string_view MenuPrompt = "=> ";

TEST_P(HostileRecordsShown, ReachNoneOfTheirBytesToTheTerminal) {
  const std::string before = HostileFile();
  PtySession s(Bankedit(dir_));
  ASSERT_TRUE(OpenEditorMenu(s));
  // The viewer.
  s.Send("1\r");
  ASSERT_TRUE(WaitForLine(s, ViewNumber));
  for (int n = GetParam().first; n <= GetParam().last; ++n) {
    SCOPED_TRACE("viewing record " + std::to_string(n));
    s.Send(std::to_string(n) + "\r");
    ASSERT_TRUE(WaitForLine(s, Continue));
    if (n == SweepRecords + 1) {
      // ESC shows as its glyph, the text after it as text.
      EXPECT_TRUE(s.Contains("\u2190]0;HOSTILE TITLE")) << s.ScreenDump();
    }
    s.Send("\r");
    ASSERT_TRUE(WaitForLine(s, ViewNumber));
    CountHostileInputs();
  }
  s.Send("0\r");
  ASSERT_TRUE(WaitForLine(s, MenuPrompt));
  // The field editor: each record shown, written back as it was, shown again from memory.
  for (int n = GetParam().first; n <= GetParam().last; ++n) {
    SCOPED_TRACE("editing record " + std::to_string(n));
    s.Send("2\r");
    ASSERT_TRUE(WaitForLine(s, ViewNumber));
    s.Send(std::to_string(n) + "\r");
    ASSERT_TRUE(WaitForLine(s, WhichField));
    s.Send("\r");
    ASSERT_TRUE(WaitForLine(s, EditMore));
    s.Send("Y\r");
    ASSERT_TRUE(WaitForLine(s, WhichField));
    s.Send("\r");
    ASSERT_TRUE(WaitForLine(s, EditMore));
    s.Send("N\r");
    ASSERT_TRUE(WaitForLine(s, MenuPrompt));
    CountHostileInputs();
  }
  // The adder reads every record on its way to the blank slot.
  s.Send("3\r");
  ASSERT_TRUE(WaitForLine(s, FieldPrompts[0]));
  s.Send("Q\rA\rB\rC\rD\rA\rN\r");
  ASSERT_TRUE(WaitForLine(s, MenuPrompt));
  s.Send("4\r");
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  EXPECT_TRUE(OnlyOwnSequences(s.Raw()));
  // The records written back are byte for byte what was read; only the blank slot changed.
  EXPECT_EQ(dir_.Read("QUESTION.DAT"), WithRecord(before, BlankSlot,
                                                  Filled(static_cast<std::int16_t>(BlankSlot),
                                                         {"Q", "A", "B", "C", "D", "A"})));
}

INSTANTIATE_TEST_SUITE_P(Records, HostileRecordsShown, testing::ValuesIn(ShowCases()),
                         [](const testing::TestParamInfo<ShowCase>& info) {
                           return std::to_string(info.param.first) + "To" +
                                  std::to_string(info.param.last);
                         });

// Bytes [offset, offset + size) of a file, without reading the rest (the sparse file is 4 GB).
std::string ReadRange(const std::filesystem::path& path, off_t offset, std::size_t size) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("open " + path.string());
  std::string bytes(size, '\0');
  const ssize_t got = pread(fd, bytes.data(), size, offset);
  close(fd);
  bytes.resize(static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
  return bytes;
}

// Record n of `file` as bankedit reads it: what the file holds there, then zeros.
std::string RecordOf(const std::string& file, int n) {
  const std::size_t start = static_cast<std::size_t>(n - 1) * RecordSize;
  std::string rec = start < file.size() ? file.substr(start, RecordSize) : std::string();
  rec.resize(RecordSize, '\0');
  return rec;
}

// The list maker's record n made from what was there: its number, a blank question.
std::string Blanked(std::string rec, int n) {
  rec[0] = static_cast<char>(n & 0xff);
  rec[1] = static_cast<char>(n >> 8);
  rec.replace(2, 60, std::string(60, ' '));
  return rec;
}

const std::array<std::string_view, 6> NewQuestion = {"NEW Q", "NA", "NB", "NC", "ND", "B"};

// The keys of a headless run: the editor, record `view` shown, then the adder (six answers and
// no more, or, with the list full, its Enter), then the end.
std::string EditorScript(int view, bool adds) {
  std::string keys = "1\r\r1\r" + std::to_string(view) + "\r\r0\r3\r";
  if (adds) {
    for (std::string_view answer : NewQuestion) keys += std::string(answer) + "\r";
    keys += "N\r";
  } else {
    keys += "\r";
  }
  return keys + "4\r";
}
constexpr std::string_view ListMakerScript = "2\ry\r";

HeadlessResult RunScript(const TempDir& dir, std::string_view keys) {
  HeadlessOptions options;
  options.input = keys;
  return HeadlessRun(Bankedit(dir), options);
}

// A file whose length is no whole number of records: the part of a record there is read, the
// rest as zeros; the adder writes a whole record where it finds a blank question, and nothing
// else of the file changes; the list maker makes its 501 records from what was there.
struct OddLength {
  const char* name;
  std::string bytes;
  std::optional<int> slot;  // the blank question the adder finds, if any
};
const OddLength OddLengths[] = {
    {"Empty", "", std::nullopt},
    {"OneByte", "\x05", std::nullopt},
    {"BlankRecordLessItsAnswer", BlankRecord(1).substr(0, 302), 1},
    {"OneRecordAndAByte", Numbered(1) + "Z", std::nullopt},
    {"BlankQuestionCutAfterIt", Numbered(1) + BlankRecord(2).substr(0, 100), 2},
    {"BlankQuestionCutInside", Numbered(1) + Numbered(2) + BlankRecord(3).substr(0, 61),
     std::nullopt},
    {"FullListAndSevenBytes", Records(500, Numbered) + "SEVEN..", std::nullopt},
};

void PrintTo(const OddLength& c, std::ostream* os) {
  *os << c.name;
}

class OddLengthFile : public testing::TestWithParam<OddLength> {};

TEST_P(OddLengthFile, IsReadAsZerosPastItsEndAndChangedOnlyWhereWritten) {
  const OddLength& c = GetParam();
  {
    TempDir dir;
    dir.Write("QUESTION.DAT", c.bytes);
    const HeadlessResult run = RunScript(dir, EditorScript(1, c.slot.has_value()));
    CountHostileInputs();
    EXPECT_EQ(run.status, ProcessStatus::Exited(0)) << run.out << run.err;
    const std::int16_t number =
        static_cast<std::int16_t>(static_cast<unsigned char>(RecordOf(c.bytes, 1)[0]) |
                                  static_cast<unsigned char>(RecordOf(c.bytes, 1)[1]) << 8);
    EXPECT_NE(run.out.find("QUESTION # " + std::to_string(number)), std::string::npos) << run.out;
    std::string want = c.bytes;
    if (c.slot) {
      const std::size_t end = static_cast<std::size_t>(*c.slot) * RecordSize;
      if (want.size() < end) want.resize(end, '\0');
      const std::string rec = RecordOf(c.bytes, *c.slot);
      const auto n = static_cast<std::int16_t>(static_cast<unsigned char>(rec[0]) |
                                               static_cast<unsigned char>(rec[1]) << 8);
      want = WithRecord(want, *c.slot, Filled(n, NewQuestion));
    }
    EXPECT_EQ(dir.Read("QUESTION.DAT"), want);
  }
  TempDir dir;
  dir.Write("QUESTION.DAT", c.bytes);
  const HeadlessResult run = RunScript(dir, ListMakerScript);
  CountHostileInputs();
  EXPECT_EQ(run.status, ProcessStatus::Exited(0)) << run.out << run.err;
  std::string want;
  for (int n = 1; n <= static_cast<int>(BlankListRecords); ++n) {
    want += Blanked(RecordOf(c.bytes, n), n);
  }
  if (c.bytes.size() > want.size()) want += c.bytes.substr(want.size());
  EXPECT_EQ(dir.Read("QUESTION.DAT"), want);
}

INSTANTIATE_TEST_SUITE_P(Lengths, OddLengthFile, testing::ValuesIn(OddLengths),
                         [](const testing::TestParamInfo<OddLength>& info) {
                           return std::string(info.param.name);
                         });

// A sparse file as long as the highest record there can be: the editor and the list maker work
// on its first records and leave the rest, its length and its holes, as they were.
TEST(SparseFile, ReachingTheLastRecordIsWorkedOnWithoutFillingIt) {
  constexpr std::int32_t LastRecord = 14174810;
  const off_t length = off_t{LastRecord} * off_t{RecordSize};
  const std::string head = Numbered(1) + BlankRecord(2) + Numbered(3);
  const std::string last = Numbered(7);
  for (const std::string& script : {EditorScript(3, true), std::string(ListMakerScript)}) {
    TempDir dir;
    const std::filesystem::path path = dir / "QUESTION.DAT";
    {
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
      ASSERT_EQ(pwrite(fd, last.data(), last.size(), length - off_t{RecordSize}),
                static_cast<ssize_t>(last.size()));
      close(fd);
    }
    const HeadlessResult run = RunScript(dir, script);
    CountHostileInputs();
    EXPECT_EQ(run.status, ProcessStatus::Exited(0)) << run.out << run.err;
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, length);
    EXPECT_LT(info.st_blocks * 512, 16 * 1024 * 1024) << "the holes were filled";
    EXPECT_EQ(ReadRange(path, length - off_t{RecordSize}, RecordSize), last);
    const std::string first = ReadRange(path, 0, BlankListRecords * RecordSize + RecordSize);
    if (script == ListMakerScript) {
      std::string want;
      for (int n = 1; n <= static_cast<int>(BlankListRecords); ++n) {
        want += Blanked(RecordOf(head, n), n);
      }
      want += std::string(RecordSize, '\0');  // record 502: still a hole
      EXPECT_EQ(first, want);
    } else {
      EXPECT_NE(run.out.find("QUESTION 3"), std::string::npos) << run.out;
      EXPECT_EQ(first.substr(0, 3 * RecordSize), WithRecord(head, 2, Filled(2, NewQuestion)));
    }
  }
}

// QUESTION.DAT changed under bankedit between two prompts. An open file is held by what was
// opened: a shrunk one reads as zeros past its new end and grows by whole records where one is
// written; one that vanished or was replaced keeps serving the old file for reads, is never
// written ("Permission denied" ends the run), and the name (gone, or the new file) is never
// touched. A file that is closed is looked at afresh when next opened.
enum class Change { Shrink, Vanish, Replace, ReplaceWithDirectory };
struct ChangeCase {
  const char* name;
  const char* stop;
  Change change;
  std::string keys;                  // typed once the file has changed
  std::string shown;                 // then this stands on the screen
  std::string rest;                  // typed then, to the end of the run
  std::optional<std::string> after;  // QUESTION.DAT at the end; none: there is none
  int status = 0;
};

// FewRecords cut 10 bytes into its second record.
const std::string Shrunk = TourFileBytes(TourFiles::FewRecords).at("QUESTION.DAT").substr(0, 313);
const std::string Replacement = Records(3, [](int n) {
  return Filled(static_cast<std::int16_t>(n),
                {"NEWER " + std::to_string(n), "a", "b", "c", "d", "A"});
});
const std::string AddKeys = "QQ\rAA\rBB\rCC\rDD\rA\rN\r";
const std::array<std::string_view, 6> Added = {"QQ", "AA", "BB", "CC", "DD", "A"};

std::vector<ChangeCase> ChangeCases() {
  using enum Change;
  const std::string none;
  return {
      {"ViewerShrunk", "ViewerNumber", Shrink, "3\r", "QUESTION # 0", "\r0\r4\r", Shrunk},
      {"ViewerVanished", "ViewerNumber", Vanish, "3\r", "QUESTION 3", "\r0\r4\r", std::nullopt},
      {"ViewerReplaced", "ViewerNumber", Replace, "3\r", "QUESTION 3", "\r0\r4\r", Replacement},
      {"EditorShrunk", "EditWhichField", Shrink, "1\rEDITED\r", "EDIT MORE", "N\r4\r",
       WithRecord(Shrunk, 1, Filled(1, {"EDITED", "A 1", "B 1", "C 1", "D 1", "B"}))},
      {"EditorVanished", "EditWhichField", Vanish, "1\rEDITED\r", "Permission denied", "",
       std::nullopt, 70},
      {"EditorReplaced", "EditWhichField", Replace, "1\rEDITED\r", "Permission denied", "",
       Replacement, 70},
      // The slot found before was cut short: changed, it is passed over, and no other is empty
      // (the list-full screen), so the file stays as it was cut.
      {"AdderShrunk", "AddQuestion", Shrink, AddKeys, "=> ", "4\r", Shrunk},
      {"AdderVanished", "AddQuestion", Vanish, AddKeys, "Permission denied", "", std::nullopt, 70},
      {"AdderReplaced", "AddQuestion", Replace, AddKeys, "Permission denied", "", Replacement, 70},
      {"ClosedShrunk", "EditorMenu", Shrink, "1\r3\r", "QUESTION # 0", "\r0\r4\r", Shrunk},
      {"ClosedVanished", "EditorMenu", Vanish, "1\r3\r", "QUESTION # 0", "\r0\r4\r", none},
      {"ClosedReplaced", "EditorMenu", Replace, "1\r3\r", "NEWER 3", "\r0\r4\r", Replacement},
      {"ClosedReplacedWithDirectory", "EditorMenu", ReplaceWithDirectory, "1\r",
       "Path/File access error", "", std::nullopt, 75},
  };
}

void PrintTo(const ChangeCase& c, std::ostream* os) {
  *os << c.name;
}

class FileChangedWhileRunning : public testing::TestWithParam<ChangeCase> {};

void ApplyChange(Change change, const TempDir& dir) {
  const std::filesystem::path path = dir / "QUESTION.DAT";
  switch (change) {
    case Change::Shrink:
      std::filesystem::resize_file(path, Shrunk.size());
      return;
    case Change::Vanish:
      std::filesystem::remove(path);
      return;
    case Change::Replace:
      dir.Write("QUESTION.NEW", Replacement);
      std::filesystem::rename(dir / "QUESTION.NEW", path);
      return;
    case Change::ReplaceWithDirectory:
      std::filesystem::remove(path);
      std::filesystem::create_directory(path);
      return;
  }
}

TEST_P(FileChangedWhileRunning, GetsASensibleAnswerAndNoDamage) {
  const ChangeCase& c = GetParam();
  TempDir dir;
  TourSession run = StartAt(TourStopNamed(c.stop), dir);
  ASSERT_TRUE(run.reached);
  PtySession& s = *run.session;
  ApplyChange(c.change, dir);
  CountHostileInputs();
  s.Send(c.keys);
  ASSERT_TRUE(s.WaitForScreenContains(c.shown));
  s.Send(c.rest);
  EXPECT_EQ(WaitExitPastKeyWait(s), ProcessStatus::Exited(c.status));
  EXPECT_TRUE(TerminalGivenBack(s));
  const std::filesystem::path path = dir / "QUESTION.DAT";
  if (c.after) {
    EXPECT_EQ(dir.Read("QUESTION.DAT"), *c.after);
  } else if (c.change != Change::ReplaceWithDirectory) {
    EXPECT_FALSE(std::filesystem::exists(path)) << "the name came back";
  } else {
    EXPECT_TRUE(std::filesystem::is_directory(path));
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, FileChangedWhileRunning, testing::ValuesIn(ChangeCases()),
                         [](const testing::TestParamInfo<ChangeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace testkit
