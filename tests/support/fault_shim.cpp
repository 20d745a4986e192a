// A preloaded library that makes chosen file calls on one file fail, so that tests can run the
// real programs into every file error. The file is QUESTION.DAT, or the name in
// ZANDORO_FAULT_FILE ("Trivia.cfg", "board.txt", or several names joined by ':', whose calls
// then count together); a path counts as that file when its base name is the name or holds it
// (the new file a writer makes beside the old one before renaming it). Every open with O_TMPFILE
// fails with EOPNOTSUPP, so that the new file is made under such a name.
// Configured once, at load, from ZANDORO_FAULT, a comma-separated list of items
// "operation:effect:nth":
//   "open:EACCES:1,open:EACCES:2"   the first two opens of the file fail with EACCES
//   "pwrite:ENOSPC:3"               the third pwrite on the file fails with ENOSPC
//   "pwrite:short=100:1"            the first pwrite writes at most 100 bytes and the next one
//                                   fails with ENOSPC (a disk that fills up mid-record)
//   "pread:short=10:1"              the first pread returns at most 10 bytes
//   "pwrite:part=100:1"             the first pwrite writes at most 100 bytes; the next goes on
//                                   as usual (a transfer cut short, as by a signal)
//   "pwrite:part=100+SIGTERM:5"     the fifth pwrite writes at most 100 bytes, then SIGTERM is
//                                   raised in the process before the call returns
//   "close:SIGHUP:1"                the first close is done, then SIGHUP is raised
//   "write:short=40:1"              the first write writes at most 40 bytes and the next one
//                                   fails with ENOSPC
//   "rename:EIO:1"                  the first rename to or from the file fails, renaming nothing
//   "flock:SIGSTOP:1"               the first flock is done, then the process stops (a test
//                                   runs another program meanwhile, then continues it)
// An effect is an errno (by name or number), "short=N" or "part=N" (pread, pwrite, write), or a
// signal name; any of the first three may be followed by "+" and a signal name. The signal is
// raised after the call's own effect, as a signal that arrives during the call is delivered as
// it returns; errno is kept across the handler.
// Operations: open (open, openat and their 64-bit and fortified forms), pread, pwrite,
// ftruncate, close, write, fsync (and fdatasync), rename (and renameat), stat (and stat64),
// fstat (and fstat64), fchown, fchmod, unlink (and unlinkat), flock. Counts are per operation and
// start at 1; only calls on the file count (opens, stats, renames and unlinks by path, the rest by
// the descriptors those opens returned). After the first parse nothing allocates: the hooks use
// fixed tables and atomics only.
// With ZANDORO_FAULT_TRACE naming a file, every counted call appends one line to it, in the order
// the calls were made: "op nth file created offset count result injected", where file is the
// index of the matching name (from 0), created is 1 for an open with O_CREAT and for a call on a
// descriptor such an open gave, offset and count are those of pread and pwrite (else 0), result
// is what the call returned (-errno on failure) and injected is 1 when a rule changed the call.
#include "tests/support/fault_shim.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

using testkit::Op;
using testkit::OpCount;
using testkit::OpNames;

int Index(Op op) {
  return static_cast<int>(op);
}

// The files whose calls count: QUESTION.DAT unless ZANDORO_FAULT_FILE names others.
constexpr std::size_t MaxName = 256;
constexpr int MaxNames = 4;
char g_names_text[MaxName] = "QUESTION.DAT";
const char* g_file_names[MaxNames] = {g_names_text};
int g_name_count = 1;

// The trace of counted calls, or -1.
int g_trace_fd = -1;

struct Rule {
  Op op;
  int nth;
  int err;            // the errno to fail with, or 0
  long length;        // bytes let through by a shortened transfer, or -1: all
  bool disk_fills;    // after a shortened pwrite, the next pwrite fails with ENOSPC
  int signal_number;  // raised once the call's effect is done, or 0
};

constexpr int MaxRules = 32;
Rule g_rules[MaxRules];
int g_rule_count = 0;
std::atomic<int> g_calls[OpCount];
std::atomic<bool> g_enospc_next_pwrite{false};

constexpr int MaxFd = 4096;
// Per descriptor: 0 untracked, else 1 + the index of its file name; and whether its open created.
std::atomic<int> g_tracked[MaxFd];
std::atomic<bool> g_created[MaxFd];

struct ErrnoName {
  const char* name;
  int value;
};
constexpr ErrnoName Errnos[] = {
    {"EPERM", EPERM},         {"ENOENT", ENOENT},
    {"EINTR", EINTR},         {"EIO", EIO},
    {"ENXIO", ENXIO},         {"EBADF", EBADF},
    {"EAGAIN", EAGAIN},       {"EWOULDBLOCK", EWOULDBLOCK},
    {"ENOMEM", ENOMEM},       {"EACCES", EACCES},
    {"EBUSY", EBUSY},         {"EEXIST", EEXIST},
    {"ENODEV", ENODEV},       {"ENOTDIR", ENOTDIR},
    {"EISDIR", EISDIR},       {"EINVAL", EINVAL},
    {"ENFILE", ENFILE},       {"EMFILE", EMFILE},
    {"ETXTBSY", ETXTBSY},     {"EFBIG", EFBIG},
    {"ENOSPC", ENOSPC},       {"EROFS", EROFS},
    {"EMLINK", EMLINK},       {"EDEADLK", EDEADLK},
    {"ENOLCK", ENOLCK},       {"EDQUOT", EDQUOT},
    {"ENOMEDIUM", ENOMEDIUM}, {"EMEDIUMTYPE", EMEDIUMTYPE},
    {"ELOOP", ELOOP},         {"ENAMETOOLONG", ENAMETOOLONG},
};

constexpr ErrnoName Signals[] = {
    {"SIGHUP", SIGHUP},   {"SIGINT", SIGINT},   {"SIGQUIT", SIGQUIT},   {"SIGTERM", SIGTERM},
    {"SIGUSR1", SIGUSR1}, {"SIGUSR2", SIGUSR2}, {"SIGALRM", SIGALRM},   {"SIGPIPE", SIGPIPE},
    {"SIGTSTP", SIGTSTP}, {"SIGCONT", SIGCONT}, {"SIGWINCH", SIGWINCH}, {"SIGSTOP", SIGSTOP},
};

bool Equal(const char* text, std::size_t length, const char* word) {
  return std::strlen(word) == length && std::strncmp(text, word, length) == 0;
}

// A malformed setting is a broken test: say so and stop, rather than run without the fault.
[[noreturn]] void BadSetting(const char* item, std::size_t length) {
  static const char prefix[] = "fault_shim: bad ZANDORO_FAULT item: ";
  ssize_t ignored = ::write(2, prefix, sizeof prefix - 1);
  ignored = ::write(2, item, length);
  ignored = ::write(2, "\n", 1);
  (void)ignored;
  ::_exit(127);
}

bool ParseNumber(const char* text, std::size_t length, long* value) {
  if (length == 0 || length > 9) return false;
  long result = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    result = result * 10 + (text[i] - '0');
  }
  *value = result;
  return true;
}

// The value named by `text` in `table`, or 0.
template <std::size_t N>
int Lookup(const ErrnoName (&table)[N], const char* text, std::size_t length) {
  for (const ErrnoName& e : table) {
    if (Equal(text, length, e.name)) return e.value;
  }
  return 0;
}

// The action part of an effect: an errno, "short=N" or "part=N". False if it is none of them.
bool ParseAction(const char* text, std::size_t length, Rule* rule) {
  long value = 0;
  for (const char* kind : {"short=", "part="}) {
    const std::size_t prefix = std::strlen(kind);
    if (length > prefix && std::strncmp(text, kind, prefix) == 0) {
      if (rule->op != Op::Pread && rule->op != Op::Pwrite && rule->op != Op::Write) return false;
      rule->disk_fills = kind[0] == 's';
      return ParseNumber(text + prefix, length - prefix, &rule->length);
    }
  }
  if (ParseNumber(text, length, &value)) {
    rule->err = static_cast<int>(value);
  } else {
    rule->err = Lookup(Errnos, text, length);
  }
  return rule->err != 0;
}

void ParseItem(const char* item, std::size_t length) {
  const char* first = static_cast<const char*>(std::memchr(item, ':', length));
  if (first == nullptr) BadSetting(item, length);
  const char* second = static_cast<const char*>(
      std::memchr(first + 1, ':', length - static_cast<std::size_t>(first + 1 - item)));
  if (second == nullptr || g_rule_count == MaxRules) BadSetting(item, length);
  int named = -1;
  for (int op = 0; op < OpCount; ++op) {
    if (Equal(item, static_cast<std::size_t>(first - item), OpNames[op])) named = op;
  }
  if (named < 0) BadSetting(item, length);
  Rule rule{static_cast<Op>(named), 0, 0, -1, false, 0};

  // The effect: an action, an action "+" a signal, or a signal alone.
  const char* what = first + 1;
  const auto what_length = static_cast<std::size_t>(second - what);
  const char* plus = static_cast<const char*>(std::memchr(what, '+', what_length));
  const auto action_length = plus ? static_cast<std::size_t>(plus - what) : what_length;
  if (plus != nullptr) {
    const auto signal_length = what_length - action_length - 1;
    rule.signal_number = Lookup(Signals, plus + 1, signal_length);
    if (rule.signal_number == 0 || !ParseAction(what, action_length, &rule)) {
      BadSetting(item, length);
    }
  } else if ((rule.signal_number = Lookup(Signals, what, what_length)) == 0 &&
             !ParseAction(what, what_length, &rule)) {
    BadSetting(item, length);
  }

  const char* count = second + 1;
  long value = 0;
  if (!ParseNumber(count, length - static_cast<std::size_t>(count - item), &value) || value < 1) {
    BadSetting(item, length);
  }
  rule.nth = static_cast<int>(value);
  g_rules[g_rule_count++] = rule;
}

void ResolveAll();
void OpenTrace(const char* path);

__attribute__((constructor)) void LoadSetting() {
  ResolveAll();
  if (const char* name = std::getenv("ZANDORO_FAULT_FILE"); name != nullptr && *name != '\0') {
    if (std::strlen(name) >= MaxName) BadSetting(name, std::strlen(name));
    std::strcpy(g_names_text, name);
    g_name_count = 1;
    for (char* colon = std::strchr(g_names_text, ':'); colon != nullptr;
         colon = std::strchr(colon + 1, ':')) {
      if (g_name_count == MaxNames) BadSetting(name, std::strlen(name));
      *colon = '\0';
      g_file_names[g_name_count++] = colon + 1;
    }
  }
  if (const char* trace = std::getenv("ZANDORO_FAULT_TRACE"); trace != nullptr && *trace != '\0') {
    OpenTrace(trace);
  }
  const char* setting = std::getenv("ZANDORO_FAULT");
  if (setting == nullptr) return;
  while (*setting != '\0') {
    const char* comma = std::strchr(setting, ',');
    const std::size_t length =
        comma ? static_cast<std::size_t>(comma - setting) : std::strlen(setting);
    if (length > 0) ParseItem(setting, length);
    setting += length;
    if (*setting == ',') ++setting;
  }
}

// The rule for this call of `op`, if any; counts the call, its number in `*call`.
const Rule* NextCall(Op op, int* call = nullptr) {
  const int nth = g_calls[Index(op)].fetch_add(1) + 1;
  if (call != nullptr) *call = nth;
  for (int i = 0; i < g_rule_count; ++i) {
    if (g_rules[i].op == op && g_rules[i].nth == nth) return &g_rules[i];
  }
  return nullptr;
}

// 1 + the index of the file name that `path` counts as, or 0 when it is none of them.
int FaultyFile(const char* path) {
  if (path == nullptr) return 0;
  const char* slash = std::strrchr(path, '/');
  for (int i = 0; i < g_name_count; ++i) {
    if (*g_file_names[i] != '\0' && std::strstr(slash ? slash + 1 : path, g_file_names[i])) {
      return i + 1;
    }
  }
  return 0;
}
bool Tracked(int fd) {
  return fd >= 0 && fd < MaxFd && g_tracked[fd].load() != 0;
}
int FileOf(int fd) {
  return fd >= 0 && fd < MaxFd ? g_tracked[fd].load() : 0;
}
bool CreatedBy(int fd) {
  return fd >= 0 && fd < MaxFd && g_created[fd].load();
}
void Track(int fd, int file, bool created) {
  if (fd < 0 || fd >= MaxFd) return;
  g_tracked[fd].store(file);
  g_created[fd].store(created);
}

// One trace line, built in a fixed buffer and written in one call (the trace is opened for
// appending, so lines of one run never mix).
struct TraceLine {
  char text[160];
  std::size_t length = 0;
  void Add(const char* word) {
    while (*word != '\0' && length < sizeof text - 1) text[length++] = *word++;
  }
  void Add(long value) {
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    unsigned long rest =
        negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
      digits[n++] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest != 0);
    if (negative) digits[n++] = '-';
    while (n > 0 && length < sizeof text - 1) text[length++] = digits[--n];
  }
};

// Facts about a counted call, filled in as the hook learns them and written by Record.
struct CallFacts {
  Op op;
  int nth;
  int file;  // 1 + the name's index
  bool created = false;
  long offset = 0;
  long count = 0;
};

int Fail(int err) {
  errno = err;
  return -1;
}

bool TakesMode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

// The next library's versions of the hooked calls, looked up at load (or at the first call, if
// that comes before the load-time setup), so the hooks themselves never allocate.
struct NextCalls {
  int (*open)(const char*, int, ...);
  int (*open64)(const char*, int, ...);
  int (*openat)(int, const char*, int, ...);
  int (*openat64)(int, const char*, int, ...);
  int (*open_2)(const char*, int);
  int (*open64_2)(const char*, int);
  ssize_t (*pread)(int, void*, size_t, off_t);
  ssize_t (*pread64)(int, void*, size_t, off64_t);
  ssize_t (*pwrite)(int, const void*, size_t, off_t);
  ssize_t (*pwrite64)(int, const void*, size_t, off64_t);
  int (*ftruncate)(int, off_t);
  int (*ftruncate64)(int, off64_t);
  int (*close)(int);
  ssize_t (*write)(int, const void*, size_t);
  int (*fsync)(int);
  int (*fdatasync)(int);
  int (*rename)(const char*, const char*);
  int (*renameat)(int, const char*, int, const char*);
  int (*stat_)(const char*, struct stat*);
  int (*stat64_)(const char*, struct stat64*);
  int (*fstat_)(int, struct stat*);
  int (*fstat64_)(int, struct stat64*);
  int (*fchown)(int, uid_t, gid_t);
  int (*fchmod)(int, mode_t);
  int (*unlink)(const char*);
  int (*unlinkat)(int, const char*, int);
  int (*flock)(int, int);
};
NextCalls g_next;

template <typename Fn>
Fn Next(Fn& slot, const char* name) {
  if (slot == nullptr) slot = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
  return slot;
}

void ResolveAll() {
  Next(g_next.open, "open");
  Next(g_next.open64, "open64");
  Next(g_next.openat, "openat");
  Next(g_next.openat64, "openat64");
  Next(g_next.open_2, "__open_2");
  Next(g_next.open64_2, "__open64_2");
  Next(g_next.pread, "pread");
  Next(g_next.pread64, "pread64");
  Next(g_next.pwrite, "pwrite");
  Next(g_next.pwrite64, "pwrite64");
  Next(g_next.ftruncate, "ftruncate");
  Next(g_next.ftruncate64, "ftruncate64");
  Next(g_next.close, "close");
  Next(g_next.write, "write");
  Next(g_next.fsync, "fsync");
  Next(g_next.fdatasync, "fdatasync");
  Next(g_next.rename, "rename");
  Next(g_next.renameat, "renameat");
  Next(g_next.stat_, "stat");
  Next(g_next.stat64_, "stat64");
  Next(g_next.fstat_, "fstat");
  Next(g_next.fstat64_, "fstat64");
  Next(g_next.fchown, "fchown");
  Next(g_next.fchmod, "fchmod");
  Next(g_next.unlink, "unlink");
  Next(g_next.unlinkat, "unlinkat");
  Next(g_next.flock, "flock");
}

void OpenTrace(const char* path) {
  g_trace_fd = Next(g_next.open, "open")(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (g_trace_fd < 0) BadSetting(path, std::strlen(path));
}

// Ends a counted call: writes its trace line, raises the rule's signal, if any, and gives back
// `result` with the errno the call left. The line comes first, so that a run the signal ends
// still shows the call.
template <typename Result>
Result Finish(const CallFacts& facts, const Rule* rule, Result result) {
  const int saved = errno;
  if (g_trace_fd >= 0) {
    TraceLine line;
    line.Add(OpNames[Index(facts.op)]);
    for (const long value :
         {long{facts.nth}, long{facts.file - 1}, long{facts.created}, facts.offset, facts.count,
          result < 0 ? -long{saved} : static_cast<long>(result), long{rule != nullptr}}) {
      line.Add(" ");
      line.Add(value);
    }
    line.Add("\n");
    ssize_t ignored = Next(g_next.write, "write")(g_trace_fd, line.text, line.length);
    (void)ignored;
  }
  if (rule != nullptr && rule->signal_number != 0) ::raise(rule->signal_number);
  errno = saved;
  return result;
}

// Every open form ends here: `real` is the next library's version of the same call.
template <typename Call>
int OpenHook(const char* path, int flags, Call real) {
  // An unnamed file cannot be told by its name: refused, as by a file system without unnamed
  // files, so that a writer makes its new file under a name that counts.
  if ((flags & O_TMPFILE) == O_TMPFILE) return Fail(EOPNOTSUPP);
  const int file = FaultyFile(path);
  if (file == 0) return real();
  CallFacts facts{Op::Open, 0, file, (flags & O_CREAT) != 0};
  const Rule* rule = NextCall(Op::Open, &facts.nth);
  if (rule != nullptr && rule->err != 0) return Finish(facts, rule, Fail(rule->err));
  const int fd = real();
  if (fd >= 0) Track(fd, file, facts.created);
  return Finish(facts, rule, fd);
}

CallFacts DescriptorFacts(Op op, int fd) {
  return CallFacts{op, 0, FileOf(fd), CreatedBy(fd)};
}

template <typename Call>
ssize_t TransferHook(Op op, int fd, std::size_t count, off64_t offset, Call real) {
  if (!Tracked(fd)) return real(count);
  CallFacts facts = DescriptorFacts(op, fd);
  facts.offset = static_cast<long>(offset);
  facts.count = static_cast<long>(count);
  if (op != Op::Pread && g_enospc_next_pwrite.exchange(false)) {
    static constexpr Rule DiskFull{Op::Pwrite, 0, ENOSPC, -1, false, 0};
    NextCall(op, &facts.nth);
    return Finish(facts, &DiskFull, static_cast<ssize_t>(Fail(ENOSPC)));
  }
  const Rule* rule = NextCall(op, &facts.nth);
  if (rule == nullptr) return Finish(facts, rule, real(count));
  if (rule->err != 0) return Finish(facts, rule, static_cast<ssize_t>(Fail(rule->err)));
  if (rule->length < 0) return Finish(facts, rule, real(count));
  if (op != Op::Pread && rule->disk_fills) g_enospc_next_pwrite.store(true);
  const auto allowed = static_cast<std::size_t>(rule->length);
  return Finish(facts, rule, real(count < allowed ? count : allowed));
}

// A call on a descriptor that moves no data (ftruncate, fsync, fstat, fchown, fchmod, flock): an
// errno or a signal.
template <typename Call>
int DescriptorHook(Op op, int fd, Call real) {
  if (!Tracked(fd)) return real();
  CallFacts facts = DescriptorFacts(op, fd);
  const Rule* rule = NextCall(op, &facts.nth);
  if (rule != nullptr && rule->err != 0) return Finish(facts, rule, Fail(rule->err));
  return Finish(facts, rule, real());
}

// A call by path (stat, unlink), or a rename to or from the file; a failing one does nothing.
template <typename Call>
int PathHook(Op op, const char* path, const char* other, Call real) {
  const int file = FaultyFile(path) != 0 ? FaultyFile(path) : FaultyFile(other);
  if (file == 0) return real();
  CallFacts facts{op, 0, file};
  const Rule* rule = NextCall(op, &facts.nth);
  if (rule != nullptr && rule->err != 0) return Finish(facts, rule, Fail(rule->err));
  return Finish(facts, rule, real());
}

}  // namespace

extern "C" {

#define ZANDORO_OPEN_MODE(flags) \
  mode_t mode = 0;               \
  if (TakesMode(flags)) {        \
    va_list args;                \
    va_start(args, flags);       \
    mode = va_arg(args, mode_t); \
    va_end(args);                \
  }

int open(const char* path, int flags, ...) {
  ZANDORO_OPEN_MODE(flags)
  return OpenHook(path, flags, [&] { return Next(g_next.open, "open")(path, flags, mode); });
}

int open64(const char* path, int flags, ...) {
  ZANDORO_OPEN_MODE(flags)
  return OpenHook(path, flags, [&] { return Next(g_next.open64, "open64")(path, flags, mode); });
}

int openat(int dir, const char* path, int flags, ...) {
  ZANDORO_OPEN_MODE(flags)
  return OpenHook(path, flags,
                  [&] { return Next(g_next.openat, "openat")(dir, path, flags, mode); });
}

int openat64(int dir, const char* path, int flags, ...) {
  ZANDORO_OPEN_MODE(flags)
  return OpenHook(path, flags,
                  [&] { return Next(g_next.openat64, "openat64")(dir, path, flags, mode); });
}

// The fortified forms, called instead of open when _FORTIFY_SOURCE is on.
int __open_2(const char* path, int flags) {  // NOLINT(bugprone-reserved-identifier)
  return OpenHook(path, flags, [&] { return Next(g_next.open_2, "__open_2")(path, flags); });
}

int __open64_2(const char* path, int flags) {  // NOLINT(bugprone-reserved-identifier)
  return OpenHook(path, flags, [&] { return Next(g_next.open64_2, "__open64_2")(path, flags); });
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  return TransferHook(Op::Pread, fd, count, offset,
                      [&](size_t n) { return Next(g_next.pread, "pread")(fd, buffer, n, offset); });
}

ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) {
  return TransferHook(Op::Pread, fd, count, offset, [&](size_t n) {
    return Next(g_next.pread64, "pread64")(fd, buffer, n, offset);
  });
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  return TransferHook(Op::Pwrite, fd, count, offset, [&](size_t n) {
    return Next(g_next.pwrite, "pwrite")(fd, buffer, n, offset);
  });
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off64_t offset) {
  return TransferHook(Op::Pwrite, fd, count, offset, [&](size_t n) {
    return Next(g_next.pwrite64, "pwrite64")(fd, buffer, n, offset);
  });
}

int ftruncate(int fd, off_t length) noexcept {
  return DescriptorHook(Op::Ftruncate, fd,
                        [&] { return Next(g_next.ftruncate, "ftruncate")(fd, length); });
}

int ftruncate64(int fd, off64_t length) noexcept {
  return DescriptorHook(Op::Ftruncate, fd,
                        [&] { return Next(g_next.ftruncate64, "ftruncate64")(fd, length); });
}

ssize_t write(int fd, const void* buffer, size_t count) {
  return TransferHook(Op::Write, fd, count, 0,
                      [&](size_t n) { return Next(g_next.write, "write")(fd, buffer, n); });
}

int fsync(int fd) {
  return DescriptorHook(Op::Fsync, fd, [&] { return Next(g_next.fsync, "fsync")(fd); });
}

int fdatasync(int fd) {
  return DescriptorHook(Op::Fsync, fd, [&] { return Next(g_next.fdatasync, "fdatasync")(fd); });
}

int rename(const char* from, const char* to) noexcept {
  return PathHook(Op::Rename, from, to, [&] { return Next(g_next.rename, "rename")(from, to); });
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) noexcept {
  return PathHook(Op::Rename, from, to,
                  [&] { return Next(g_next.renameat, "renameat")(from_dir, from, to_dir, to); });
}

int stat(const char* path, struct stat* info) noexcept {
  return PathHook(Op::Stat, path, nullptr, [&] { return Next(g_next.stat_, "stat")(path, info); });
}

int stat64(const char* path, struct stat64* info) noexcept {
  return PathHook(Op::Stat, path, nullptr,
                  [&] { return Next(g_next.stat64_, "stat64")(path, info); });
}

int fstat(int fd, struct stat* info) noexcept {
  return DescriptorHook(Op::Fstat, fd, [&] { return Next(g_next.fstat_, "fstat")(fd, info); });
}

int fstat64(int fd, struct stat64* info) noexcept {
  return DescriptorHook(Op::Fstat, fd, [&] { return Next(g_next.fstat64_, "fstat64")(fd, info); });
}

int fchown(int fd, uid_t owner, gid_t group) noexcept {
  return DescriptorHook(Op::Fchown, fd,
                        [&] { return Next(g_next.fchown, "fchown")(fd, owner, group); });
}

int fchmod(int fd, mode_t mode) noexcept {
  return DescriptorHook(Op::Fchmod, fd, [&] { return Next(g_next.fchmod, "fchmod")(fd, mode); });
}

int unlink(const char* path) noexcept {
  return PathHook(Op::Unlink, path, nullptr, [&] { return Next(g_next.unlink, "unlink")(path); });
}

int unlinkat(int dir, const char* path, int flags) noexcept {
  return PathHook(Op::Unlink, path, nullptr,
                  [&] { return Next(g_next.unlinkat, "unlinkat")(dir, path, flags); });
}

int flock(int fd, int operation) noexcept {
  return DescriptorHook(Op::Flock, fd, [&] { return Next(g_next.flock, "flock")(fd, operation); });
}

// A failing close still releases the descriptor, as Linux does.
int close(int fd) {
  const auto next = Next(g_next.close, "close");
  if (!Tracked(fd)) return next(fd);
  const CallFacts facts = DescriptorFacts(Op::Close, fd);
  Track(fd, 0, false);
  CallFacts counted = facts;
  const Rule* rule = NextCall(Op::Close, &counted.nth);
  const int result = next(fd);
  return Finish(counted, rule, rule != nullptr && rule->err != 0 ? Fail(rule->err) : result);
}

}  // extern "C"
