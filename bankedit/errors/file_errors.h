// How the platform's file errors (errno) turn into the editor's errors. The one place where
// this is decided.
#pragma once

#include "bankedit/errors/errors.h"
#include "common/replace_file.h"

namespace bankedit {

// The step that failed; the same errno means different things at different steps (ENOSPC at
// create means no directory entry is left, at write that the disk is full).
enum class FileOp { Open, Create, Read, Write, Truncate, Close };

ErrorCode ErrorForErrno(FileOp op, int err);

// A failed replacement (common/replace_file.h) by the step it failed at: the look at the old file
// is an open, the new file's sync a write, its hidden name and rename a create (they make a
// directory entry); anything but a regular file is refused.
ErrorCode ErrorForReplaceFailure(const common::ReplaceFailure& failure);

// A write to a redirected standard output that failed: a full device is "Disk full", anything
// else (a closed pipe, a broken device) "Device fault".
ErrorCode ErrorForStdoutErrno(int err);

// True when opening for reading and writing was refused in a way that a narrower access (write
// only, read only) may still get past.
bool IsAccessRefusal(int err);

}  // namespace bankedit
