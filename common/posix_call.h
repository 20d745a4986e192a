// A POSIX call as both programs' file seams make it: restarted when a signal interrupts it, and
// its failure returned as -errno, so that a test can put any failure in its place.
#pragma once

#include <cerrno>

namespace common {

template <typename Call>
auto RetryPosixCall(Call call) -> decltype(call()) {
  for (;;) {
    const auto result = call();
    if (result >= 0) return result;
    if (errno != EINTR) return -errno;
  }
}

}  // namespace common
