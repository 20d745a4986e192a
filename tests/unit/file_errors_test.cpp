#include "bankedit/errors/file_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace bankedit {
namespace {

using E = ErrorCode;

struct Row {
  int err;
  E open, create, read, write, truncate, close;
};

// Every errno the editor gives a meaning of its own, plus a few that fall to the default.
// clang-format off
const Row Expected[] = {
    //  errno        Open                    Create                  Read                    Write                   Truncate                Close
    {EAGAIN,      E::PermissionDenied,    E::PermissionDenied,    E::PermissionDenied,    E::PermissionDenied,    E::PermissionDenied,    E::PermissionDenied},
    {EWOULDBLOCK, E::PermissionDenied,    E::PermissionDenied,    E::PermissionDenied,    E::PermissionDenied,    E::PermissionDenied,    E::PermissionDenied},
    {EBUSY,       E::PermissionDenied,    E::PermissionDenied,    E::PermissionDenied,    E::PermissionDenied,    E::PermissionDenied,    E::PermissionDenied},
    {ETXTBSY,     E::PermissionDenied,    E::PermissionDenied,    E::PermissionDenied,    E::PermissionDenied,    E::PermissionDenied,    E::PermissionDenied},
    {EDEADLK,     E::PermissionDenied,    E::PermissionDenied,    E::PermissionDenied,    E::PermissionDenied,    E::PermissionDenied,    E::PermissionDenied},
    {EROFS,       E::PermissionDenied,    E::PermissionDenied,    E::PermissionDenied,    E::PermissionDenied,    E::PermissionDenied,    E::PermissionDenied},
    {ENOENT,      E::PathNotFound,        E::PathNotFound,        E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError},
    {ENOTDIR,     E::PathNotFound,        E::PathNotFound,        E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError},
    {ENOSPC,      E::PathFileAccessError, E::TooManyFiles,        E::PathFileAccessError, E::DiskFull,            E::DiskFull,            E::PathFileAccessError},
    {EDQUOT,      E::PathFileAccessError, E::TooManyFiles,        E::PathFileAccessError, E::DiskFull,            E::DiskFull,            E::PathFileAccessError},
    {EFBIG,       E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError, E::DiskFull,            E::DiskFull,            E::PathFileAccessError},
    {EMLINK,      E::PathFileAccessError, E::TooManyFiles,        E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError},
    {EMFILE,      E::TooManyFiles,        E::TooManyFiles,        E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError},
    {ENFILE,      E::TooManyFiles,        E::TooManyFiles,        E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError},
    {ENOMEM,      E::OutOfMemory,         E::OutOfMemory,         E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError},
    {EIO,         E::DeviceIoError,       E::DeviceIoError,       E::DeviceIoError,       E::DeviceFault,         E::DeviceFault,         E::DeviceFault},
    {ENXIO,       E::DeviceUnavailable,   E::DeviceUnavailable,   E::DeviceUnavailable,   E::DeviceUnavailable,   E::DeviceUnavailable,   E::DeviceUnavailable},
    {ENODEV,      E::DeviceUnavailable,   E::DeviceUnavailable,   E::DeviceUnavailable,   E::DeviceUnavailable,   E::DeviceUnavailable,   E::DeviceUnavailable},
    {ENOMEDIUM,   E::DiskNotReady,        E::DiskNotReady,        E::DiskNotReady,        E::DiskNotReady,        E::DiskNotReady,        E::DiskNotReady},
    {EMEDIUMTYPE, E::DiskMediaError,      E::DiskMediaError,      E::DiskMediaError,      E::DiskMediaError,      E::DiskMediaError,      E::DiskMediaError},
    // Refusals for any other reason.
    {EACCES,      E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError},
    {EPERM,       E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError},
    {EBADF,       E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError},
    {EISDIR,      E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError},
    {ELOOP,       E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError},
    {EINVAL,      E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError},
};
// clang-format on

TEST(FileErrorsTest, EachErrnoMapsPerStep) {
  for (const Row& row : Expected) {
    SCOPED_TRACE(strerrorname_np(row.err));
    EXPECT_EQ(ErrorForErrno(FileOp::Open, row.err), row.open) << "open";
    EXPECT_EQ(ErrorForErrno(FileOp::Create, row.err), row.create) << "create";
    EXPECT_EQ(ErrorForErrno(FileOp::Read, row.err), row.read) << "read";
    EXPECT_EQ(ErrorForErrno(FileOp::Write, row.err), row.write) << "write";
    EXPECT_EQ(ErrorForErrno(FileOp::Truncate, row.err), row.truncate) << "truncate";
    EXPECT_EQ(ErrorForErrno(FileOp::Close, row.err), row.close) << "close";
  }
}

TEST(FileErrorsTest, AFailedStandardOutputIsDiskFullOnlyWhenTheDeviceIsFull) {
  for (const int err : {ENOSPC, EDQUOT, EFBIG}) {
    EXPECT_EQ(ErrorForStdoutErrno(err), E::DiskFull) << strerrorname_np(err);
  }
  for (const int err : {EPIPE, EIO, EBADF, EROFS, EAGAIN, ENXIO, EINVAL}) {
    EXPECT_EQ(ErrorForStdoutErrno(err), E::DeviceFault) << strerrorname_np(err);
  }
}

TEST(FileErrorsTest, OnlyAccessRefusalsLeadToANarrowerOpen) {
  for (const int err : {EACCES, EPERM, EROFS, ETXTBSY, EAGAIN, EWOULDBLOCK, EBUSY}) {
    EXPECT_TRUE(IsAccessRefusal(err)) << strerrorname_np(err);
  }
  for (const int err : {ENOENT, ENOTDIR, EISDIR, EIO, ENOMEM, EMFILE, ENXIO, ELOOP, 0}) {
    EXPECT_FALSE(IsAccessRefusal(err)) << err;
  }
}

}  // namespace
}  // namespace bankedit
