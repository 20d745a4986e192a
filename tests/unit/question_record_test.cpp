#include "bankedit/questions/question_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace bankedit {
namespace {

struct Layout {
  Field field;
  std::size_t offset;
  std::size_t width;
};

// The record as it lies in the file, written out independently of the code.
constexpr Layout Layouts[] = {
    {Field::QuestionText, 2, 60}, {Field::ChoiceA, 62, 60},  {Field::ChoiceB, 122, 60},
    {Field::ChoiceC, 182, 60},    {Field::ChoiceD, 242, 60}, {Field::CorrectAnswer, 302, 1},
};

TEST(QuestionRecordTest, ANewRecordIsAllZeroBytes) {
  const QuestionRecord record;
  for (const std::uint8_t byte : record.bytes()) EXPECT_EQ(byte, 0);
}

TEST(QuestionRecordTest, EachFieldOccupiesExactlyItsBytes) {
  for (const Layout& layout : Layouts) {
    SCOPED_TRACE(layout.offset);
    QuestionRecord record;
    record.StoreField(layout.field, std::string(70, 'x'));
    for (std::size_t i = 0; i < RecordSize; ++i) {
      const bool inside = i >= layout.offset && i < layout.offset + layout.width;
      EXPECT_EQ(record.bytes()[i], inside ? 'x' : 0) << "byte " << i;
    }
  }
}

TEST(QuestionRecordTest, RecordsLieOneAfterAnotherFromTheStartOfTheFile) {
  struct Case {
    std::int32_t n;
    std::int64_t start;
  };
  for (const Case& c : {Case{1, 0}, Case{2, 303}, Case{500, 151197}, Case{501, 151500},
                        // the last record below 4 GiB, and the first one past it
                        Case{MaxRecordNumber, 4294967127}, Case{MaxRecordNumber + 1, 4294967430},
                        Case{INT32_MAX, 650687544738}}) {
    EXPECT_EQ(RecordStart(c.n), c.start) << "record " << c.n;
  }
}

TEST(QuestionRecordTest, QuestionNoIsLittleEndianSigned) {
  struct Case {
    std::int16_t number;
    std::uint8_t low, high;
  };
  for (const Case& c : {Case{1, 0x01, 0x00}, Case{501, 0xF5, 0x01}, Case{0x1234, 0x34, 0x12},
                        Case{-1, 0xFF, 0xFF}, Case{-32768, 0x00, 0x80}}) {
    SCOPED_TRACE(c.number);
    QuestionRecord record;
    record.SetQuestionNo(c.number);
    EXPECT_EQ(record.bytes()[0], c.low);
    EXPECT_EQ(record.bytes()[1], c.high);
    EXPECT_EQ(record.QuestionNo(), c.number);
    EXPECT_EQ(record.bytes()[2], 0) << "QuestionText untouched";
  }
}

TEST(QuestionRecordTest, StoreFieldPadsWithBlanksAndDropsTheExcess) {
  struct Case {
    Field field;
    std::string text;
    std::string expected;
  };
  const std::string sixty(60, 'q');
  const Case cases[] = {
      {Field::QuestionText, "", std::string(60, ' ')},
      {Field::QuestionText, "abc", "abc" + std::string(57, ' ')},
      {Field::ChoiceB, "HELLO", "HELLO" + std::string(55, ' ')},
      {Field::ChoiceD, sixty, sixty},
      {Field::ChoiceA, sixty + "0123456789", sixty},
      {Field::CorrectAnswer, "", " "},
      {Field::CorrectAnswer, "AB", "A"},
      // Bytes are kept as typed: no case change, zero bytes and high codes included.
      {Field::ChoiceC, std::string("a\0b\xFF", 4),
       std::string("a\0b\xFF", 4) + std::string(56, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QuestionRecord record;
    record.StoreField(c.field, c.text);
    EXPECT_EQ(record.FieldText(c.field), c.expected);
  }
}

TEST(QuestionRecordTest, StoreFieldReplacesTheWholeFieldAndNothingElse) {
  QuestionRecord record;
  record.SetQuestionNo(7);
  for (const Layout& layout : Layouts) record.StoreField(layout.field, std::string(60, '#'));
  record.StoreField(Field::ChoiceB, "ab");
  EXPECT_EQ(record.FieldText(Field::ChoiceB), "ab" + std::string(58, ' '));
  EXPECT_EQ(record.FieldText(Field::ChoiceA), std::string(60, '#'));
  EXPECT_EQ(record.FieldText(Field::ChoiceC), std::string(60, '#'));
  EXPECT_EQ(record.QuestionNo(), 7);
}

TEST(QuestionRecordTest, FieldTextKeepsTrailingZeroBytes) {
  const QuestionRecord record;
  EXPECT_EQ(record.FieldText(Field::ChoiceA), std::string(60, '\0'));
  EXPECT_EQ(record.FieldText(Field::CorrectAnswer), std::string(1, '\0'));
}

TEST(QuestionRecordTest, OnlyAnAllBlankQuestionTextIsAnEmptySlot) {
  struct Case {
    const char* name;
    std::string question_text;
    bool empty;
  };
  auto blanks_with = [](std::size_t at, char c) {
    std::string text(60, ' ');
    text[at] = c;
    return text;
  };
  const Case cases[] = {
      {"60 blanks", std::string(60, ' '), true},
      {"60 zero bytes", std::string(60, '\0'), false},
      {"letter first", blanks_with(0, 'x'), false},
      {"letter in the middle", blanks_with(30, 'x'), false},
      {"letter last", blanks_with(59, 'x'), false},
      {"zero byte last", blanks_with(59, '\0'), false},
      {"tab", blanks_with(10, '\t'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuestionRecord record;
    std::copy(c.question_text.begin(), c.question_text.end(), record.bytes().begin() + 2);
    EXPECT_EQ(record.IsEmptySlot(), c.empty);
    // Read in place, as record 2 of a bank, the same.
    std::string bank(RecordSize, ' ');
    bank.append(reinterpret_cast<const char*>(record.bytes().data()), RecordSize);
    EXPECT_EQ(IsEmptySlotIn(bank, 2), c.empty);
  }
}

// A bank that ends inside or before a record's question text holds zero bytes there, as a read
// of the record gives: no empty slot.
TEST(QuestionRecordTest, ABankCutShortOfAQuestionTextHasNoEmptySlotThere) {
  const std::string whole(2 * RecordSize, ' ');
  for (const std::size_t size : {RecordSize, RecordSize + 2, RecordSize + 61, RecordSize + 62,
                                 RecordSize + 63, 2 * RecordSize}) {
    SCOPED_TRACE(size);
    const std::string_view bank(whole.data(), size);
    EXPECT_EQ(IsEmptySlotIn(bank, 2), size >= RecordSize + 62);
    EXPECT_EQ(IsEmptySlotIn(bank, 2), RecordOf(bank, 2).IsEmptySlot());
  }
  EXPECT_FALSE(IsEmptySlotIn(whole, 3));
}

TEST(QuestionRecordTest, OtherFieldsDoNotDecideAnEmptySlot) {
  QuestionRecord record;
  record.SetQuestionNo(3);
  record.StoreField(Field::QuestionText, "");
  record.StoreField(Field::ChoiceA, "an answer");
  record.StoreField(Field::CorrectAnswer, "A");
  EXPECT_TRUE(record.IsEmptySlot());
}

}  // namespace
}  // namespace bankedit
