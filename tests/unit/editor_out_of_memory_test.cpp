// Memory that runs out in the editor, wherever it does, ends it with the "Out of memory" report
// and its status: an allocation failing during the dialogue, or again while the report is made.
#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>

#include "bankedit/screens/editor.h"
#include "common/file_system.h"
#include "tests/support/bankedit_screens.h"
#include "tests/support/scripted_host.h"
#include "tests/support/temp_dir.h"

namespace {

using testkit::ScriptedHost;

TEST(EditorOutOfMemory, AFailedAllocationEndsWithTheReport) {
  struct Case {
    const char* name;
    bool stdout_console;  // both streams the console: the report waits for a key
    bool fails_again;     // the allocation fails again during that wait
    bool on_stdout;       // the report is printed with the transcript
    bool on_stderr;       // the report on standard error
  };
  const Case cases[] = {
      {"at the start menu, output redirected", false, false, true, false},
      {"at the start menu, then in the report's key wait", true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testkit::TempDir dir;
    ScriptedHost host(true, c.stdout_console);
    host.keys().Type("2");
    const auto fail = [] { throw std::bad_alloc(); };
    host.keys().Then(fail);
    host.keys().Type("\r");
    if (c.fails_again) host.keys().Then(fail);
    host.keys().Type("x");
    EXPECT_EQ(bankedit::RunEditor(host, common::PosixFileSystem(), host.stderr_sink(),
                                  (dir / "QUESTION.DAT").string()),
              7);
    const std::string& out = host.stdout_text();
    EXPECT_EQ(out.find("\r\nOut of memory in module BANKEDIT at address ") != std::string::npos,
              c.on_stdout)
        << out;
    if (c.on_stderr) {
      EXPECT_EQ(testkit::FatalReportInText(host.stderr_text()), "Out of memory");
    } else {
      EXPECT_EQ(host.stderr_text(), "");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "QUESTION.DAT"));
  }
}

}  // namespace
