// How many hostile inputs a test program has put to bankedit and doorsetup: each case counts the
// inputs it tried, and the count is printed as one figure line when the program's tests are done
// ("hostile inputs: N tried"), so a run's figures can be read from its log.
#pragma once

#include <cstddef>

namespace testkit {

// Counts `n` more inputs tried.
void CountHostileInputs(std::size_t n = 1);
// The inputs counted so far in this process.
std::size_t HostileInputsTried();

}  // namespace testkit
