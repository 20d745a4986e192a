/*
 * Reports a failed step by exception, so nothing after it runs.
 */
#include "doorsetup/io_result.h"

namespace doorsetup {

void FatalRunError(IoResult code, std::source_location where) {
  throw RunErrorRaised{code, where};
}

}  // namespace doorsetup
