#include "doorsetup/setup_errors.h"

#include <cerrno>

namespace doorsetup {
namespace {

struct Row {
  int err;
  // One column per ReplaceStep, in its order: Examine, Create, Write, Sync, Close, Rename.
  IoResult by_step[6];
};

// Short names for the numbers, so that each errno's row fits on one line.
constexpr IoResult Path = 3;         // path not found: the current directory is not usable
constexpr IoResult Files = 4;        // too many open files
constexpr IoResult Denied = 5;       // access denied
constexpr IoResult Handle = 6;       // invalid handle
constexpr IoResult Memory = 8;       // insufficient memory
constexpr IoResult Device = 17;      // not the same device
constexpr IoResult Full = 101;       // disk full, as a write that stored fewer bytes
constexpr IoResult Protected = 150;  // medium write-protected
constexpr IoResult NoUnit = 151;     // no such unit
constexpr IoResult NotReady = 152;   // drive not ready
constexpr IoResult Medium = 157;     // medium type not recognised
constexpr IoResult WriteFault = 160;
constexpr IoResult ReadFault = 161;
constexpr IoResult General = 162;  // general failure

// Refusals of every kind (permissions, a read-only mount when the directory is changed, a
// directory or a link loop of that name, locks and busy files) are "access denied"; so is no room
// left when creating or renaming, which in a full directory or file system means no room for
// another entry. When writing, syncing or closing, no room is a full disk (101, as the short
// write it stands for) and a read-only medium is write-protected (150). Looking at the existing
// file reads the disk, every later step writes it: EIO is a read fault there, a write fault
// after. An errno not listed is a refusal at the steps that change the directory and a general
// failure at those that write data.
// clang-format off
constexpr Row Table[] = {
    //  errno          Examine    Create     Write       Sync        Close       Rename
    {EACCES,       {Denied,    Denied,    Denied,     Denied,     Denied,     Denied}},
    {EPERM,        {Denied,    Denied,    Denied,     Denied,     Denied,     Denied}},
    {EROFS,        {Denied,    Denied,    Protected,  Protected,  Protected,  Denied}},
    {EISDIR,       {Denied,    Denied,    Denied,     Denied,     Denied,     Denied}},
    {ELOOP,        {Denied,    Denied,    Denied,     Denied,     Denied,     Denied}},
    {ETXTBSY,      {Denied,    Denied,    Denied,     Denied,     Denied,     Denied}},
    {EBUSY,        {Denied,    Denied,    Denied,     Denied,     Denied,     Denied}},
    {EAGAIN,       {Denied,    Denied,    Denied,     Denied,     Denied,     Denied}},
    {EDEADLK,      {Denied,    Denied,    Denied,     Denied,     Denied,     Denied}},
    {EMLINK,       {Denied,    Denied,    Denied,     Denied,     Denied,     Denied}},
    {ENOSPC,       {Denied,    Denied,    Full,       Full,       Full,       Denied}},
    {EDQUOT,       {Denied,    Denied,    Full,       Full,       Full,       Denied}},
    {EFBIG,        {Denied,    Denied,    Full,       Full,       Full,       Denied}},
    {ENOENT,       {Path,      Path,      Path,       Path,       Path,       Path}},
    {ENOTDIR,      {Path,      Path,      Path,       Path,       Path,       Path}},
    {ENAMETOOLONG, {Path,      Path,      Path,       Path,       Path,       Path}},
    {EMFILE,       {Files,     Files,     Files,      Files,      Files,      Files}},
    {ENFILE,       {Files,     Files,     Files,      Files,      Files,      Files}},
    {ENOMEM,       {Memory,    Memory,    Memory,     Memory,     Memory,     Memory}},
    {EBADF,        {Handle,    Handle,    Handle,     Handle,     Handle,     Handle}},
    {EXDEV,        {Device,    Device,    Device,     Device,     Device,     Device}},
    {EIO,          {ReadFault, WriteFault, WriteFault, WriteFault, WriteFault, WriteFault}},
    {ENXIO,        {NoUnit,    NoUnit,    NoUnit,     NoUnit,     NoUnit,     NoUnit}},
    {ENODEV,       {NoUnit,    NoUnit,    NoUnit,     NoUnit,     NoUnit,     NoUnit}},
    {ENOMEDIUM,    {NotReady,  NotReady,  NotReady,   NotReady,   NotReady,   NotReady}},
    {EMEDIUMTYPE,  {Medium,    Medium,    Medium,     Medium,     Medium,     Medium}},
};
// clang-format on

constexpr IoResult Unlisted[6] = {Denied, Denied, General, General, General, Denied};

}  // namespace

IoResult IoResultForErrno(common::ReplaceStep step, int err) {
  if (err == EWOULDBLOCK) err = EAGAIN;
  const auto column = static_cast<int>(step);
  for (const Row& row : Table) {
    if (row.err == err) return row.by_step[column];
  }
  return Unlisted[column];
}

IoResult IoResultFor(const common::ReplaceFailure& failure) {
  if (failure.not_regular()) return AccessDenied;
  return IoResultForErrno(failure.step, failure.err);
}

}  // namespace doorsetup
