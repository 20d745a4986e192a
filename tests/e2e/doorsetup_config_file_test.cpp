// Trivia.cfg byte for byte as the nine typed answers leave it.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/doorsetup_e2e.h"

namespace testkit {
namespace {

class DoorsetupConfigFileTest : public DoorsetupTest {
 protected:
  // A whole run with type 1 and `answers`; Trivia.cfg afterwards.
  std::string RunWith(const ConfigAnswers& answers) {
    PtySession s(Spec());
    EXPECT_TRUE(ChooseType(s, "1"));
    EXPECT_TRUE(AnswerAll(s, answers));
    EXPECT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
    return dir_.Read("Trivia.cfg");
  }
};

// 126 characters, the most a line holds, running through the printable ASCII characters from
// `first` on.
std::string LongAnswer(char first) {
  std::string text;
  for (int i = 0; i < 126; ++i) text += static_cast<char>(' ' + (first - ' ' + i) % 95);
  return text;
}

TEST_F(DoorsetupConfigFileTest, AnswersAreWrittenExactlyAsTyped) {
  const ConfigAnswers long_answers = {LongAnswer('!'),  LongAnswer('#'), LongAnswer('%'),
                                      LongAnswer('\''), LongAnswer(')'), LongAnswer('+'),
                                      LongAnswer('-'),  LongAnswer('/'), LongAnswer('1')};
  struct Case {
    const char* name;
    ConfigAnswers answers;
  };
  const Case cases[] = {
      {"all empty: nine line ends, 18 bytes", {}},
      {"blanks kept, case kept",
       {"  Night Owl  ", "  ada", "LOVELACE  ", " ", "c:\\B\\color.scr", "C:\\B\\MONO.bbs", "no",
        "u", "  10  "}},
      {"126 characters each", long_answers},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_ / "Trivia.cfg");
    EXPECT_EQ(RunWith(c.answers), ConfigBytes(c.answers));
  }
}

TEST_F(DoorsetupConfigFileTest, AnOlderLongerFileIsReplacedWhole) {
  dir_.Write("Trivia.cfg", std::string(4000, 'x'));
  ASSERT_EQ(std::filesystem::file_size(dir_ / "Trivia.cfg"), 4000u);
  EXPECT_EQ(RunWith(SampleAnswers), ConfigBytes(SampleAnswers));
  EXPECT_EQ(Names(), std::vector<std::string>{"Trivia.cfg"});
}

// The 127th character of a line is not taken.
TEST_F(DoorsetupConfigFileTest, ALineHoldsAtMost126Characters) {
  PtySession s(Spec());
  ASSERT_TRUE(ChooseType(s, "1"));
  ConfigAnswers typed = SampleAnswers;
  typed[2] = LongAnswer('A') + "XYZ";
  ASSERT_TRUE(AnswerAll(s, typed));
  ASSERT_EQ(s.WaitExit(), ProcessStatus::Exited(0));
  ConfigAnswers kept = typed;
  kept[2] = LongAnswer('A');
  EXPECT_EQ(dir_.Read("Trivia.cfg"), ConfigBytes(kept));
}

}  // namespace
}  // namespace testkit
