#include "bankedit/errors/file_errors.h"

#include <cerrno>

namespace bankedit {
namespace {

struct Row {
  int err;
  // One column per FileOp, in its order: Open, Create, Read, Write, Truncate, Close.
  ErrorCode by_op[6];
};

// Short names, so that each errno's row fits on one line.
constexpr ErrorCode Deny = ErrorCode::PermissionDenied;  // another program's lock or sharing
constexpr ErrorCode Acc = ErrorCode::PathFileAccessError;
constexpr ErrorCode Path = ErrorCode::PathNotFound;
constexpr ErrorCode Files = ErrorCode::TooManyFiles;
constexpr ErrorCode Full = ErrorCode::DiskFull;
constexpr ErrorCode Mem = ErrorCode::OutOfMemory;
constexpr ErrorCode DevIo = ErrorCode::DeviceIoError;
constexpr ErrorCode Fault = ErrorCode::DeviceFault;
constexpr ErrorCode Unavail = ErrorCode::DeviceUnavailable;
constexpr ErrorCode NotReady = ErrorCode::DiskNotReady;
constexpr ErrorCode Media = ErrorCode::DiskMediaError;

// Lock and sharing refusals (EAGAIN, EBUSY, ETXTBSY, EDEADLK) and a write-protected disk (EROFS)
// are "Permission denied". ENOSPC and its kin mean no directory entry is left when creating, and
// a full disk when writing. A hardware failure on the write side is "Device fault" (close reports
// delayed write failures too). An errno not listed is a refusal for another reason.
// clang-format off
constexpr Row Table[] = {
    //  errno          Open      Create    Read      Write     Truncate  Close
    {EAGAIN,      {Deny,     Deny,     Deny,     Deny,     Deny,     Deny}},
    {EBUSY,       {Deny,     Deny,     Deny,     Deny,     Deny,     Deny}},
    {ETXTBSY,     {Deny,     Deny,     Deny,     Deny,     Deny,     Deny}},
    {EDEADLK,     {Deny,     Deny,     Deny,     Deny,     Deny,     Deny}},
    {EROFS,       {Deny,     Deny,     Deny,     Deny,     Deny,     Deny}},
    {ENOENT,      {Path,     Path,     Acc,      Acc,      Acc,      Acc}},
    {ENOTDIR,     {Path,     Path,     Acc,      Acc,      Acc,      Acc}},
    {ENOSPC,      {Acc,      Files,    Acc,      Full,     Full,     Acc}},
    {EDQUOT,      {Acc,      Files,    Acc,      Full,     Full,     Acc}},
    {EFBIG,       {Acc,      Acc,      Acc,      Full,     Full,     Acc}},
    {EMLINK,      {Acc,      Files,    Acc,      Acc,      Acc,      Acc}},
    {EMFILE,      {Files,    Files,    Acc,      Acc,      Acc,      Acc}},
    {ENFILE,      {Files,    Files,    Acc,      Acc,      Acc,      Acc}},
    {ENOMEM,      {Mem,      Mem,      Acc,      Acc,      Acc,      Acc}},
    {EIO,         {DevIo,    DevIo,    DevIo,    Fault,    Fault,    Fault}},
    {ENXIO,       {Unavail,  Unavail,  Unavail,  Unavail,  Unavail,  Unavail}},
    {ENODEV,      {Unavail,  Unavail,  Unavail,  Unavail,  Unavail,  Unavail}},
    {ENOMEDIUM,   {NotReady, NotReady, NotReady, NotReady, NotReady, NotReady}},
    {EMEDIUMTYPE, {Media,    Media,    Media,    Media,    Media,    Media}},
};
// clang-format on

}  // namespace

ErrorCode ErrorForErrno(FileOp op, int err) {
  if (err == EWOULDBLOCK) err = EAGAIN;
  for (const Row& row : Table) {
    if (row.err == err) return row.by_op[static_cast<int>(op)];
  }
  return ErrorCode::PathFileAccessError;
}

ErrorCode ErrorForReplaceFailure(const common::ReplaceFailure& failure) {
  if (failure.not_regular()) return ErrorCode::PathFileAccessError;
  // By common::ReplaceStep: Examine, Create, Write, Sync, Close, Rename.
  constexpr FileOp ByStep[] = {FileOp::Open,  FileOp::Create, FileOp::Write,
                               FileOp::Write, FileOp::Close,  FileOp::Create};
  return ErrorForErrno(ByStep[static_cast<int>(failure.step)], failure.err);
}

ErrorCode ErrorForStdoutErrno(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ErrorCode::DiskFull;
    default:
      return ErrorCode::DeviceFault;
  }
}

bool IsAccessRefusal(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EBUSY:
      return true;
    default:
      return false;
  }
}

}  // namespace bankedit
