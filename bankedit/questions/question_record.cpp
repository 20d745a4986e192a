#include "bankedit/questions/question_record.h"

#include <algorithm>

namespace bankedit {

std::int16_t QuestionRecord::QuestionNo() const {
  const auto value = static_cast<std::uint16_t>(bytes_[0] | (bytes_[1] << 8));
  return static_cast<std::int16_t>(value);
}

void QuestionRecord::SetQuestionNo(std::int16_t number) {
  const auto value = static_cast<std::uint16_t>(number);
  bytes_[0] = static_cast<std::uint8_t>(value & 0xFF);
  bytes_[1] = static_cast<std::uint8_t>(value >> 8);
}

void QuestionRecord::StoreField(Field field, std::string_view text) {
  const FieldSpan span = FieldLayout(field);
  const std::size_t copied = std::min(text.size(), span.width);
  auto* start = bytes_.data() + span.offset;
  std::copy_n(reinterpret_cast<const std::uint8_t*>(text.data()), copied, start);
  std::fill(start + copied, start + span.width, std::uint8_t{' '});
}

std::string QuestionRecord::FieldText(Field field) const {
  return std::string(FieldView(field));
}

std::string_view QuestionRecord::FieldView(Field field) const {
  const FieldSpan span = FieldLayout(field);
  return {reinterpret_cast<const char*>(bytes_.data() + span.offset), span.width};
}

namespace {

bool AllBlanks(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

}  // namespace

bool QuestionRecord::IsEmptySlot() const {
  return AllBlanks(FieldView(Field::QuestionText));
}

QuestionRecord RecordOf(std::string_view bank, std::int32_t n) {
  QuestionRecord record;
  const auto start = static_cast<std::size_t>(RecordStart(n));
  if (start < bank.size()) {
    const std::size_t count = std::min(RecordSize, bank.size() - start);
    std::copy_n(bank.data() + start, count, reinterpret_cast<char*>(record.bytes().data()));
  }
  return record;
}

void PutRecord(std::string& bank, std::int32_t n, const QuestionRecord& record) {
  const auto start = static_cast<std::size_t>(RecordStart(n));
  if (bank.size() < start + RecordSize) bank.resize(start + RecordSize, '\0');
  std::copy_n(reinterpret_cast<const char*>(record.bytes().data()), RecordSize,
              bank.begin() + static_cast<std::ptrdiff_t>(start));
}

bool HoldsRecord(std::string_view bank, std::int32_t n) {
  return static_cast<std::size_t>(RecordStart(n)) + RecordSize <= bank.size();
}

bool IsEmptySlotIn(std::string_view bank, std::int32_t n) {
  const FieldSpan span = FieldLayout(Field::QuestionText);
  const auto start = static_cast<std::size_t>(RecordStart(n)) + span.offset;
  // A text the bank does not hold whole is padded with zero bytes, which are no blanks.
  if (start + span.width > bank.size()) return false;
  return AllBlanks(bank.substr(start, span.width));
}

}  // namespace bankedit
