// One record of the question file, held byte for byte as it lies on disk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bankedit {

inline constexpr std::size_t RecordSize = 303;
// Question slots the editor shows, edits and fills (records 1 to 500).
inline constexpr int MaxQuestions = 500;
// Records the list maker writes: one more than the editor uses.
inline constexpr int BlankListSize = 501;

// Where record n (1-based) starts in the file: the records lie one after another from offset 0.
constexpr std::int64_t RecordStart(std::int32_t n) {
  return (std::int64_t{n} - 1) * static_cast<std::int64_t>(RecordSize);
}

// The highest record whose start still fits in 32 unsigned bits.
inline constexpr std::int32_t MaxRecordNumber = 14174810;
static_assert(RecordStart(MaxRecordNumber) <= 0xFFFFFFFF &&
              RecordStart(MaxRecordNumber + 1) > 0xFFFFFFFF);

enum class Field { QuestionText, ChoiceA, ChoiceB, ChoiceC, ChoiceD, CorrectAnswer };

struct FieldSpan {
  std::size_t offset;
  std::size_t width;
};

// The fields after the record's number, in the order of Field and of the record's bytes (indexed
// by Field): the screens show and ask for them in this order, and the CSV has a column for each,
// named `column`, in this order after the number's.
struct RecordField {
  Field field;
  FieldSpan span;
  std::string_view column;
};
inline constexpr std::array<RecordField, 6> RecordFields = {{
    {Field::QuestionText, {2, 60}, "question"},
    {Field::ChoiceA, {62, 60}, "a"},
    {Field::ChoiceB, {122, 60}, "b"},
    {Field::ChoiceC, {182, 60}, "c"},
    {Field::ChoiceD, {242, 60}, "d"},
    {Field::CorrectAnswer, {302, 1}, "answer"},
}};

// The field's place in RecordFields, from 0.
constexpr std::size_t FieldIndex(Field field) {
  return static_cast<std::size_t>(field);
}

constexpr FieldSpan FieldLayout(Field field) {
  return RecordFields[FieldIndex(field)].span;
}

class QuestionRecord {
 public:
  using Bytes = std::array<std::uint8_t, RecordSize>;

  // A new record is 303 zero bytes.
  QuestionRecord() : bytes_{} {}

  // Little endian, whatever the host's byte order.
  std::int16_t QuestionNo() const;
  void SetQuestionNo(std::int16_t number);

  // Copies the first `width` characters of `text` into the field and fills the rest with blanks;
  // characters beyond the width are dropped.
  void StoreField(Field field, std::string_view text);
  // All of the field's characters, trailing blanks and zero bytes included.
  std::string FieldText(Field field) const;
  // The same, in the record.
  std::string_view FieldView(Field field) const;

  // True when QuestionText holds blanks (code 32) only; zero bytes do not count as blanks.
  bool IsEmptySlot() const;

  Bytes& bytes() { return bytes_; }
  const Bytes& bytes() const { return bytes_; }

  friend bool operator==(const QuestionRecord&, const QuestionRecord&) = default;

 private:
  Bytes bytes_;
};

static_assert(sizeof(QuestionRecord) == RecordSize);

// Record n of a whole bank held in memory (the file's bytes): what the file holds of it, the rest
// zero, as a read of it would give.
QuestionRecord RecordOf(std::string_view bank, std::int32_t n);
// Puts `record` at record n of `bank`, extending it with zero bytes when n lies past its end.
void PutRecord(std::string& bank, std::int32_t n, const QuestionRecord& record);
// Whether the bank's bytes hold record n whole.
bool HoldsRecord(std::string_view bank, std::int32_t n);
// RecordOf(bank, n).IsEmptySlot(), read in place: no copy of the record.
bool IsEmptySlotIn(std::string_view bank, std::int32_t n);

}  // namespace bankedit
