/* The floor of the benches that run bankedit's editor from a file of answers: a minimal C
 * program, none of the project's code in it, that takes the same answers and leaves the same
 * QUESTION.DAT in the fewest calls. The answers are read in one read and split at their line
 * ends; the file is opened once, when the first screen that needs it starts, and kept open; each
 * record a screen reads is read when that screen reads it, in one pread (the adder's search: one
 * pread of records 1 to 500, as far as the file goes), each record written in one pwrite (the
 * list maker's 501: one pwrite of them all, a new bank written under a name of its own, synced and
 * renamed into place as the program makes one); the answers are echoed to standard output with CR
 * LF (the dialogue's own texts are left out), in pieces of 64 KiB. Only what the benches' answers
 * use is understood: plain whole numbers, texts without quotes, commas or editing keys.
 *
 *   floor_editor < answers          (in the directory of QUESTION.DAT)
 */
#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { RecordSize = 303, MaxQuestions = 500, BlankListSize = 501, TextWidth = 60 };

static const int FieldOffsets[6] = {2, 62, 122, 182, 242, 302};
static const int FieldWidths[6] = {60, 60, 60, 60, 60, 1};

static char* input;
static size_t input_size, input_at;
static char output[65536];
static size_t output_used;
static int fd = -1;
static off_t file_size;
static unsigned char record[RecordSize];
static unsigned char list[BlankListSize * RecordSize];

static void Flush(void) {
  size_t done = 0;
  while (done < output_used) {
    const ssize_t n = write(STDOUT_FILENO, output + done, output_used - done);
    if (n <= 0) exit(61);
    done += (size_t)n;
  }
  output_used = 0;
}

static void Echo(const char* text, size_t length) {
  if (output_used + length + 2 > sizeof output) Flush();
  memcpy(output + output_used, text, length);
  memcpy(output + output_used + length, "\r\n", 2);
  output_used += length + 2;
}

static void End(int status) {
  Flush();
  if (fd >= 0) close(fd);
  exit(status);
}

/* The next answer, without its blanks at either end; the end of the answers ends the run as the
 * program does, with status 62. */
static const char* Answer(size_t* length) {
  if (input_at >= input_size) End(62);
  const char* line = input + input_at;
  const char* end = memchr(line, '\n', input_size - input_at);
  size_t size = end ? (size_t)(end - line) : input_size - input_at;
  input_at += size + (end != NULL);
  Echo(line, size);
  while (size > 0 && line[0] == ' ') ++line, --size;
  while (size > 0 && line[size - 1] == ' ') --size;
  *length = size;
  return line;
}

static int Is(const char* answer, size_t length, const char* wanted) {
  return length == strlen(wanted) && memcmp(answer, wanted, length) == 0;
}

static int AnswerIsYes(void) {
  size_t length;
  const char* answer = Answer(&length);
  return length == 1 && (answer[0] == 'Y' || answer[0] == 'y');
}

static long AnswerNumber(void) {
  size_t length;
  const char* answer = Answer(&length);
  long value = 0;
  for (size_t i = 0; i < length && value <= MaxQuestions; ++i) {
    if (answer[i] < '0' || answer[i] > '9') return 0;
    value = value * 10 + (answer[i] - '0');
  }
  return value;
}

/* Opens the bank once; false when it is missing and `create` is 0. */
static int OpenBank(int create) {
  if (fd >= 0) return 1;
  fd = open("QUESTION.DAT", O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
  if (fd < 0 && !create) return 0;
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) End(75);
  file_size = info.st_size;
  return 1;
}

static void OpenList(void) {
  OpenBank(1);
}

/* `count` bytes from `offset` into `bytes` in one pread, as far as the file goes; zeros after. */
static void ReadBytes(unsigned char* bytes, size_t count, off_t offset) {
  size_t got = 0;
  if (offset < file_size) {
    const size_t in_file = file_size - offset < (off_t)count ? (size_t)(file_size - offset) : count;
    const ssize_t n = pread(fd, bytes, in_file, offset);
    if (n < 0) End(57);
    got = (size_t)n;
  }
  memset(bytes + got, 0, count - got);
}

static void WriteBytes(const unsigned char* bytes, size_t count, off_t offset) {
  if (pwrite(fd, bytes, count, offset) != (ssize_t)count) End(61);
  if (offset + (off_t)count > file_size) file_size = offset + (off_t)count;
}

static void StoreField(unsigned char* into, int field, const char* text, size_t length) {
  const size_t width = (size_t)FieldWidths[field];
  const size_t copied = length < width ? length : width;
  memcpy(into + FieldOffsets[field], text, copied);
  memset(into + FieldOffsets[field] + copied, ' ', width - copied);
}

static void StoreAnswer(unsigned char* into, int field) {
  size_t length;
  const char* text = Answer(&length);
  StoreField(into, field, text, length);
}

static int EmptySlot(const unsigned char* bytes) {
  for (int i = 0; i < TextWidth; ++i) {
    if (bytes[2 + i] != ' ') return 0;
  }
  return 1;
}

/* A new bank is made whole, as the program makes one: written under a name of its own, synced,
 * renamed into place, the directory synced; then kept open as the bank. */
static void MakeNewList(void) {
  const char* temporary = ".QUESTION.DAT.new";
  fd = open(temporary, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) End(75);
  WriteBytes(list, sizeof list, 0);
  if (fsync(fd) != 0 || rename(temporary, "QUESTION.DAT") != 0) End(75);
  const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0 || fsync(directory) != 0) End(75);
  close(directory);
}

static void ListMaker(void) {
  if (!AnswerIsYes()) return;
  const int exists = OpenBank(0);
  ReadBytes(list, sizeof list, 0); /* no file: the records' other bytes are zero */
  for (int n = 1; n <= BlankListSize; ++n) {
    unsigned char* at = list + (size_t)(n - 1) * RecordSize;
    at[0] = (unsigned char)(n & 0xFF);
    at[1] = (unsigned char)(n >> 8);
    memset(at + 2, ' ', TextWidth);
  }
  if (exists) {
    WriteBytes(list, sizeof list, 0);
  } else {
    MakeNewList();
  }
}

/* The viewer, and in edit mode the field editor on the question shown. */
static void Viewer(int edit) {
  OpenList();
  for (;;) {
    const long n = AnswerNumber();
    if (n < 1 || n > MaxQuestions) return;
    ReadBytes(record, RecordSize, (off_t)(n - 1) * RecordSize);
    if (!edit) {
      size_t length;
      Answer(&length); /* Enter for the next number */
      continue;
    }
    do {
      const long field = AnswerNumber();
      if (field >= 1 && field <= 6) StoreAnswer(record, (int)field - 1);
      WriteBytes(record, RecordSize, (off_t)(n - 1) * RecordSize);
    } while (AnswerIsYes());
    return;
  }
}

static void Adder(void) {
  OpenList();
  do {
    ReadBytes(list, (size_t)MaxQuestions * RecordSize, 0);
    int slot = 0;
    for (int n = 1; n <= MaxQuestions && slot == 0; ++n) {
      if (EmptySlot(list + (size_t)(n - 1) * RecordSize)) slot = n;
    }
    if (slot == 0) {
      size_t length;
      Answer(&length); /* Enter after the full list's message */
      return;
    }
    unsigned char* at = list + (size_t)(slot - 1) * RecordSize;
    for (int field = 0; field < 6; ++field) StoreAnswer(at, field);
    WriteBytes(at, RecordSize, (off_t)(slot - 1) * RecordSize);
  } while (AnswerIsYes());
}

static void ReadAnswers(void) {
  struct stat info;
  size_t room = fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode) ? (size_t)info.st_size : 0;
  input = malloc(room + 1);
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, input + input_size, room + 1 - input_size);
    if (n < 0) exit(1);
    if (n == 0) break;
    input_size += (size_t)n;
    if (input_size == room + 1) {
      room = 2 * room + 4096;
      input = realloc(input, room + 1);
    }
  }
}

/* The greeting, then the editor menu until an answer other than 1, 2 or 3. */
static void Editor(void) {
  size_t length;
  Answer(&length);
  for (;;) {
    const char* answer = Answer(&length);
    if (Is(answer, length, "1")) {
      Viewer(0);
    } else if (Is(answer, length, "2")) {
      Viewer(1);
    } else if (Is(answer, length, "3")) {
      Adder();
    } else {
      return;
    }
  }
}

/* The start menu, asked again until 1, 2 or 3. */
int main(void) {
  ReadAnswers();
  for (;;) {
    size_t length;
    const char* answer = Answer(&length);
    if (Is(answer, length, "1")) {
      Editor();
      break;
    }
    if (Is(answer, length, "2")) {
      ListMaker();
      break;
    }
    if (Is(answer, length, "3")) break;
  }
  End(0);
  return 0;
}
