// What --check finds: a table of small banks, each with one thing a caller would trip over, and
// banks with nothing to find.
#include "bankedit/commands/bank_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bankedit/commands/bank_csv.h"
#include "bankedit/questions/question_record.h"

namespace testkit {
namespace {

using bankedit::Field;
using bankedit::RecordSize;

struct Texts {
  std::string question = "Q";
  std::string a = "a", b = "b", c = "c", d = "d";
  std::string answer = "A";
};

std::string Rec(int position, Texts texts = {}, int number = 0) {
  bankedit::QuestionRecord record;
  record.SetQuestionNo(static_cast<std::int16_t>(number != 0 ? number : position));
  record.StoreField(Field::QuestionText, texts.question);
  record.StoreField(Field::ChoiceA, texts.a);
  record.StoreField(Field::ChoiceB, texts.b);
  record.StoreField(Field::ChoiceC, texts.c);
  record.StoreField(Field::ChoiceD, texts.d);
  record.StoreField(Field::CorrectAnswer, texts.answer);
  return std::string(reinterpret_cast<const char*>(record.bytes().data()), RecordSize);
}

// Records 1 to 3 with questions of their own, then empty slots to record 500: nothing to find.
std::string Clean() {
  return Rec(1, {.question = "One"}) + Rec(2, {.question = "Two", .answer = "d"}) +
         Rec(3, {.question = "Three", .answer = "C"}) +
         bankedit::NewBlankList().substr(3 * RecordSize, 497 * RecordSize);
}

// What --check says of a bank that ends before record 500, after the records it lacks.
std::string Lacks(std::string_view records, std::size_t size) {
  return "Q: " + std::string(records) + ": the file ends at byte " + std::to_string(size) +
         " and what lies past its end reads as zero bytes, which the game gets as records with no "
         "question text and the adder counts as taken (with no empty slot before them it says "
         "\"SORRY BUT ALL 500 QUESTIONS ARE COMPLETED!\"); the list maker or --replace makes a "
         "whole bank";
}

std::string Replaced(std::string bank, int n, const std::string& record) {
  bank.replace(static_cast<std::size_t>(n - 1) * RecordSize, RecordSize, record);
  return bank;
}

TEST(BankCheckTest, EachProblemIsOneLine) {
  struct Case {
    const char* name;
    std::string bank;
    std::vector<std::string> findings;
  };
  std::string zeros_choice = Rec(2, {.question = "Two"});
  std::fill(zeros_choice.begin() + 62, zeros_choice.begin() + 122, '\0');
  std::string zero_record(RecordSize, '\0');
  std::string six_hundred = Clean();
  for (int n = 4; n <= 600; ++n) six_hundred += Rec(n, {.question = std::to_string(n)});
  // Records after 500 are outside the game's slots.
  six_hundred =
      Replaced(six_hundred, 501, Rec(501, {.question = "One", .b = "", .answer = "?"}, 9));
  const Case cases[] = {
      {"a clean bank", Clean(), {}},
      {"a new list of blank slots", bankedit::NewBlankList(), {}},
      {"an empty file", "", {Lacks("records 1 to 500 are missing", 0)}},
      {"600 records, 501 on wrong", six_hundred, {}},
      {"500 records and 100 bytes",
       Clean() + std::string(100, 'x'),
       {"Q: 151600 bytes is not a whole number of 303-byte records"}},
      {"499 records",
       Clean().substr(0, 499 * RecordSize),
       {Lacks("record 500 is missing", 151197)}},
      {"499 records and 1 byte",
       Clean().substr(0, 499 * RecordSize + 1),
       {"Q: 151198 bytes is not a whole number of 303-byte records",
        Lacks("record 500 is missing or cut short", 151198)}},
      {"500 records but one byte",
       Clean().substr(0, 500 * RecordSize - 1),
       {"Q: 151499 bytes is not a whole number of 303-byte records",
        Lacks("record 500 is missing or cut short", 151499)}},
      {"a file of two records and 100 bytes",
       Clean().substr(0, 706),
       {"Q: 706 bytes is not a whole number of 303-byte records",
        Lacks("records 3 to 500 are missing or cut short", 706)}},
      {"three records", Clean().substr(0, 909), {Lacks("records 4 to 500 are missing", 909)}},
      {"a number field off its position",
       Replaced(Clean(), 2, Rec(2, {.question = "Two"}, 7)),
       {"Q: record 2: its number field holds 7"}},
      {"an empty slot with a wrong number",
       Replaced(Clean(), 3, Rec(3, {.question = "", .a = "", .answer = ""}, -1)),
       {"Q: record 3: its number field holds -1"}},
      {"a blank choice",
       Replaced(Clean(), 3, Rec(3, {.question = "Three", .c = "   "})),
       {"Q: record 3: choice C is blank"}},
      {"a choice of zero bytes",
       Replaced(Clean(), 2, zeros_choice),
       {"Q: record 2: choice A is blank"}},
      {"an answer that is no choice letter",
       Replaced(Clean(), 1, Rec(1, {.question = "One", .answer = "E"})),
       {"Q: record 1: correct answer E is not A, B, C or D"}},
      {"a blank answer",
       Replaced(Clean(), 1, Rec(1, {.question = "One", .answer = ""})),
       {"Q: record 1: correct answer is blank, not A, B, C or D"}},
      {"the same question twice",
       Replaced(Clean(), 3, Rec(3, {.question = "One"})),
       {"Q: record 3: the same question text as record 1"}},
      {"a record of zero bytes, as a write past the end leaves it",
       Replaced(Clean(), 2, zero_record),
       {"Q: record 2: its number field holds 0", "Q: record 2: choice A is blank",
        "Q: record 2: choice B is blank", "Q: record 2: choice C is blank",
        "Q: record 2: choice D is blank",
        "Q: record 2: correct answer is blank, not A, B, C or D"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bankedit::CheckBank(c.bank, c.bank.size(), "Q"), c.findings);
  }
}

TEST(BankCheckTest, TwoBlankSlotsAreNoRepeatedQuestion) {
  const std::string bank =
      Rec(1, {.question = ""}) + Rec(2, {.question = ""}) + Clean().substr(606);
  EXPECT_EQ(bankedit::CheckBank(bank, bank.size(), "Q"), std::vector<std::string>{});
}

// Only the records held are read: the size says what the file holds past them.
TEST(BankCheckTest, TheSizeGivenIsTheFilesLength) {
  const std::string held = Clean() + Rec(501, {.question = "One"});
  EXPECT_EQ(
      bankedit::CheckBank(held, 64 * 1024 * 1024 - 1, "Q"),
      std::vector<std::string>{"Q: 67108863 bytes is not a whole number of 303-byte records"});
}

}  // namespace
}  // namespace testkit
