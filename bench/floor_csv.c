/* The floor of the whole-bank commands' benches: a minimal C program, none of the project's code
 * in it, that does what `bankedit --export FILE`, `--import FILE` and `--check` do to the benches'
 * bank in the fewest calls, and leaves the same files and prints the same lines. A file is read in
 * one read of the size fstat gives; the CSV or the bank is written whole to a new file beside the
 * old one, synced, renamed over it and the directory synced, as the program replaces a file (the
 * same guarantee: the old file or the new one, never a part). Only what the benches' CSV holds is
 * understood: a header row, then rows of 7 fields, each numbered 1 to 500.
 *
 *   floor_csv --export FILE | --import FILE | --replace FILE | --check
 *                                                       (in the directory of QUESTION.DAT)
 */
#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { RecordSize = 303, MaxQuestions = 500 };

static const int FieldOffsets[6] = {2, 62, 122, 182, 242, 302};
static const int FieldWidths[6] = {60, 60, 60, 60, 60, 1};
static const char Header[] = "number,question,a,b,c,d,answer\r\n";

/* Code page 437: the glyph of each code (0: none, written as a blank; 255: the no-break space). */
static const uint16_t Glyphs[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0};

static void Fail(const char* what) {
  fprintf(stderr, "floor_csv: %s\n", what);
  exit(2);
}

/* The whole file at `path`, its size known from fstat: one read (more only when cut short). */
static char* ReadFile(const char* path, size_t* size) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) Fail(path);
  char* bytes = malloc((size_t)info.st_size + 1);
  size_t got = 0;
  while (got < (size_t)info.st_size) {
    const ssize_t n = read(fd, bytes + got, (size_t)info.st_size - got);
    if (n < 0) Fail(path);
    if (n == 0) break;
    got += (size_t)n;
  }
  close(fd);
  *size = got;
  return bytes;
}

static void WriteAll(int fd, const char* bytes, size_t size, const char* path) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n <= 0) Fail(path);
    bytes += n;
    size -= (size_t)n;
  }
}

/* `bytes` in place of the file at `path` (in the current directory). */
static void ReplaceFile(const char* path, const char* bytes, size_t size) {
  char temporary[256];
  snprintf(temporary, sizeof temporary, ".%s.floor", path);
  const int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) Fail(temporary);
  WriteAll(fd, bytes, size, temporary);
  if (fsync(fd) != 0 || close(fd) != 0 || rename(temporary, path) != 0) Fail(path);
  const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0 || fsync(directory) != 0) Fail(".");
  close(directory);
}

static const unsigned char* Record(const char* bank, int n) {
  return (const unsigned char*)bank + (size_t)(n - 1) * RecordSize;
}

static int Blank(const unsigned char* bytes, int width, int zero_too) {
  for (int i = 0; i < width; ++i) {
    if (bytes[i] != ' ' && !(zero_too && bytes[i] == 0)) return 0;
  }
  return 1;
}

static int EmptySlot(const unsigned char* record) {
  return Blank(record + 2, 60, 0);
}

/* ---- --export ---- */

static char* AppendUtf8(char* out, unsigned ch) {
  if (ch < 0x80) {
    *out++ = (char)ch;
  } else if (ch < 0x800) {
    *out++ = (char)(0xC0 | ch >> 6);
    *out++ = (char)(0x80 | (ch & 0x3F));
  } else {
    *out++ = (char)(0xE0 | ch >> 12);
    *out++ = (char)(0x80 | (ch >> 6 & 0x3F));
    *out++ = (char)(0x80 | (ch & 0x3F));
  }
  return out;
}

/* A field as its glyphs, without the blanks and zero bytes at its end; a text is always quoted,
 * the answer when it holds a comma, a semicolon or a quote. */
static char* AppendField(char* out, const unsigned char* bytes, int width, int text) {
  while (width > 0 && (bytes[width - 1] == ' ' || bytes[width - 1] == 0)) --width;
  int quoted = text;
  for (int i = 0; i < width && !quoted; ++i)
    quoted = bytes[i] == ',' || bytes[i] == ';' || bytes[i] == '"';
  if (quoted) *out++ = '"';
  for (int i = 0; i < width; ++i) {
    if (bytes[i] == '"') *out++ = '"';
    out = AppendUtf8(out, Glyphs[bytes[i]]);
  }
  if (quoted) *out++ = '"';
  return out;
}

static void Export(const char* path) {
  size_t size;
  const char* bank = ReadFile("QUESTION.DAT", &size);
  char* csv = malloc(sizeof Header + (size / RecordSize + 1) * 6 * 2 * 3 * 62);
  char* out = csv;
  memcpy(out, Header, sizeof Header - 1);
  out += sizeof Header - 1;
  for (int n = 1; n <= MaxQuestions && (size_t)n * RecordSize <= size; ++n) {
    const unsigned char* record = Record(bank, n);
    if (EmptySlot(record)) continue;
    out += sprintf(out, "%d", n);
    for (int field = 0; field < 6; ++field) {
      *out++ = ',';
      out = AppendField(out, record + FieldOffsets[field], FieldWidths[field], field < 5);
    }
    *out++ = '\r';
    *out++ = '\n';
  }
  ReplaceFile(path, csv, (size_t)(out - csv));
}

/* ---- --check (and the warnings of --import) ---- */

static int CompareTexts(const void* a, const void* b) {
  const int c =
      memcmp(*(const unsigned char* const*)a + 2, *(const unsigned char* const*)b + 2, 60);
  return c != 0 ? c : (*(const unsigned char* const*)a < *(const unsigned char* const*)b ? -1 : 1);
}

/* What the check finds in records 1 to 500 that hold a question: blank choices, an answer other
 * than A to D, a question text an earlier record holds, a number field other than the record's;
 * and how many records hold a question. */
static int Findings(const char* bank, size_t size, int* questions) {
  const unsigned char* held[MaxQuestions];
  int count = 0, findings = 0;
  *questions = 0;
  for (int n = 1; n <= MaxQuestions && (size_t)n * RecordSize <= size; ++n) {
    const unsigned char* record = Record(bank, n);
    if (record[0] + 256 * record[1] != n) ++findings;
    if (EmptySlot(record)) continue;
    ++*questions;
    held[count++] = record;
    for (int field = 1; field <= 4; ++field) findings += Blank(record + FieldOffsets[field], 60, 1);
    const unsigned char answer = record[302] & ~0x20;
    if (answer < 'A' || answer > 'D') ++findings;
  }
  qsort(held, (size_t)count, sizeof held[0], CompareTexts);
  for (int i = 1; i < count; ++i) findings += memcmp(held[i - 1] + 2, held[i] + 2, 60) == 0;
  return findings;
}

static void Check(void) {
  size_t size;
  const char* bank = ReadFile("QUESTION.DAT", &size);
  int questions;
  const int findings = Findings(bank, size, &questions);
  if (findings != 0 || size % RecordSize != 0) Fail("the bench's bank has findings");
  const int slots = (size / RecordSize < MaxQuestions ? (int)(size / RecordSize) : MaxQuestions);
  char line[128];
  const int length = snprintf(line, sizeof line, "%d questions, %d empty slots, 0 problems\n",
                              questions, slots - questions);
  WriteAll(STDOUT_FILENO, line, (size_t)length, "<stdout>");
}

/* ---- --import and --replace ---- */

static unsigned char CodeOfGlyph[0x10000];

/* The next field of the row at *at into `field` (its code page 437 codes), moving past the comma
 * or the row end after it; gives the number of codes, and whether the row ended. */
static size_t NextField(const char** at, unsigned char* field, size_t room, int* row_ended) {
  const char* p = *at;
  size_t length = 0;
  const int quoted = *p == '"';
  p += quoted;
  for (;;) {
    if (quoted && p[0] == '"' && p[1] == '"') {
      ++p;
    } else if (quoted ? p[0] == '"' : (p[0] == ',' || p[0] == '\r')) {
      break;
    }
    unsigned ch = (unsigned char)*p++;
    if (ch >= 0xE0) {
      ch = (ch & 0x0F) << 12 | ((unsigned char)p[0] & 0x3F) << 6 | ((unsigned char)p[1] & 0x3F);
      p += 2;
    } else if (ch >= 0xC0) {
      ch = (ch & 0x1F) << 6 | ((unsigned char)*p++ & 0x3F);
    }
    if (length < room) field[length] = CodeOfGlyph[ch];
    ++length;
  }
  p += quoted;
  *row_ended = *p == '\r';
  *at = p + (*row_ended ? 2 : 1);
  return length;
}

/* --replace also makes each record of 1 to 500 that no row names an empty slot: its own number,
 * all six fields blank. */
static void Import(const char* path, int replace) {
  for (int code = 1; code < 256; ++code) CodeOfGlyph[Glyphs[code]] = (unsigned char)code;
  size_t csv_size, size;
  char* csv = ReadFile(path, &csv_size);
  csv[csv_size] = '\0';
  char* bank = ReadFile("QUESTION.DAT", &size);
  if (csv_size < sizeof Header - 1 || memcmp(csv, Header, sizeof Header - 1) != 0) Fail(path);
  const char* at = csv + sizeof Header - 1;
  int written = 0;
  char named[MaxQuestions + 1] = {0};
  while (at < csv + csv_size) {
    unsigned char text[64];
    int ended;
    const size_t digits = NextField(&at, text, sizeof text, &ended);
    int n = 0;
    for (size_t i = 0; i < digits; ++i) n = n * 10 + (text[i] - '0');
    if (n < 1 || n > MaxQuestions || (size_t)n * RecordSize > size) Fail("a row the bench has not");
    unsigned char* record = (unsigned char*)bank + (size_t)(n - 1) * RecordSize;
    named[n] = 1;
    record[0] = (unsigned char)(n & 0xFF);
    record[1] = (unsigned char)(n >> 8);
    for (int field = 0; field < 6; ++field) {
      const size_t width = (size_t)FieldWidths[field];
      const size_t length = NextField(&at, text, width, &ended);
      if (length > width) Fail("a field the bench has not");
      memcpy(record + FieldOffsets[field], text, length);
      memset(record + FieldOffsets[field] + length, ' ', width - length);
    }
    if (!ended) Fail("a row the bench has not");
    written += !EmptySlot(record);
  }
  int emptied = 0;
  for (int n = 1; replace && n <= MaxQuestions && (size_t)n * RecordSize <= size; ++n) {
    if (named[n]) continue;
    unsigned char* record = (unsigned char*)bank + (size_t)(n - 1) * RecordSize;
    emptied += !EmptySlot(record);
    record[0] = (unsigned char)(n & 0xFF);
    record[1] = (unsigned char)(n >> 8);
    for (int field = 0; field < 6; ++field) {
      memset(record + FieldOffsets[field], ' ', (size_t)FieldWidths[field]);
    }
  }
  int questions;
  if (Findings(bank, size, &questions) != 0) Fail("the bench's bank has findings");
  ReplaceFile("QUESTION.DAT", bank, size);
  char line[256];
  int length = snprintf(line, sizeof line, "%s: %d questions written", path, written);
  if (emptied > 0) {
    length += snprintf(line + length, sizeof line - (size_t)length, "; %d slot%s emptied", emptied,
                       emptied == 1 ? "" : "s");
  }
  line[length++] = '\n';
  WriteAll(STDOUT_FILENO, line, (size_t)length, "<stdout>");
}

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--export") == 0) {
    Export(argv[2]);
  } else if (argc == 3 && strcmp(argv[1], "--import") == 0) {
    Import(argv[2], 0);
  } else if (argc == 3 && strcmp(argv[1], "--replace") == 0) {
    Import(argv[2], 1);
  } else if (argc == 2 && strcmp(argv[1], "--check") == 0) {
    Check();
  } else {
    Fail("usage: floor_csv --export FILE | --import FILE | --replace FILE | --check");
  }
  return 0;
}
