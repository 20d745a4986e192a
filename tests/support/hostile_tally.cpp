#include "tests/support/hostile_tally.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

namespace testkit {
namespace {

std::atomic<std::size_t> g_tried{0};

// Prints the figure after the last test, once every case has counted its inputs.
class FigurePrinter : public testing::Environment {
 public:
  void TearDown() override {
    std::printf("hostile inputs: %zu tried\n", g_tried.load());
    std::fflush(stdout);
  }
};

// Linked in by any test program that counts, so every such program prints the figure.
testing::Environment* const g_printer = testing::AddGlobalTestEnvironment(new FigurePrinter);

}  // namespace

void CountHostileInputs(std::size_t n) {
  g_tried += n;
}

std::size_t HostileInputsTried() {
  return g_tried.load();
}

}  // namespace testkit
