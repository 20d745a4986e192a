// The screens shown in README, each reached by running the real program on a pty (80x25) with
// fixed files and fixed answers, and taken as an SVG of what the terminal shows.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

#include "tests/support/pty_session.h"

namespace testkit {

enum class Program { Bankedit, Doorsetup };

struct Scene {
  std::string_view name;  // the image's file name without ".svg"
  std::string_view what;  // one line, for a listing
  Program program;
  // Drives the program from its start to the scene's screen and waits until the whole of it
  // is shown, so that nothing more is drawn until a key is pressed.
  testing::AssertionResult (*reach)(PtySession&);
};

std::span<const Scene> Scenes();

// bankedit's QUESTION.DAT in every scene: two questions, then two empty slots.
std::string SceneQuestionFile();

// The scene's screen as an SVG, from a run in a fresh directory. Throws std::runtime_error,
// with the screen as it was, when the program does not reach it.
std::string Shoot(const Scene& scene);

}  // namespace testkit
