// The setup program's one dialogue: the BBS type screen until 1 to 5 is chosen, board.txt for
// types 2 to 5, the nine questions, Trivia.cfg, the closing message.
#pragma once

#include "doorsetup/setup_files.h"
#include "terminal/console_host.h"

namespace doorsetup {

// Runs the dialogue to its end; returns the exit status: 0, the error number after the fatal
// report, 255 after the break key.
int RunSetup(terminal::ConsoleHost& host, common::FileSystem& files);

}  // namespace doorsetup
