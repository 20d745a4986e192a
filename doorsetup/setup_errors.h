// The one table that turns the operating system's failures (errno) into the setup program's error
// numbers, for each step of replacing a file.
#pragma once

#include "common/replace_file.h"
#include "doorsetup/io_result.h"

namespace doorsetup {

// The error number for a failure of `err` at `step`. The one place where this is decided.
IoResult IoResultForErrno(common::ReplaceStep step, int err);
// The same for a failed replacement; a name that is no regular file is "access denied".
IoResult IoResultFor(const common::ReplaceFailure& failure);

// Error numbers the writer reports without an errno.
inline constexpr IoResult AccessDenied = 5;      // also a directory, FIFO or device of that name
inline constexpr IoResult DiskWriteError = 101;  // a write stored fewer bytes than asked
inline constexpr IoResult FileNotOpen = 103;     // a line or a close with no file created

}  // namespace doorsetup
