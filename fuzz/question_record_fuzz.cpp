// StoreField then FieldText gives back the text cut or blank-padded to the field's width, and no
// byte outside the field changes; the record number survives its own round trip.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bankedit/questions/question_record.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "question record: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  bankedit::QuestionRecord record;
  for (auto& b : record.bytes()) b = fdp.ConsumeIntegral<std::uint8_t>();

  const auto number = fdp.ConsumeIntegral<std::int16_t>();
  record.SetQuestionNo(number);
  if (record.QuestionNo() != number) Fail("question number round trip");
  if (record.bytes()[0] != static_cast<std::uint8_t>(number & 0xff)) Fail("not little endian");

  while (fdp.remaining_bytes() > 0) {
    const auto field = static_cast<bankedit::Field>(fdp.ConsumeIntegralInRange<int>(0, 5));
    const std::string text = fdp.ConsumeRandomLengthString(300);
    const bankedit::FieldSpan span = bankedit::FieldLayout(field);
    const bankedit::QuestionRecord before = record;

    record.StoreField(field, text);
    std::string want = text.substr(0, std::min(text.size(), span.width));
    want.resize(span.width, ' ');
    if (record.FieldText(field) != want) Fail("FieldText differs from the stored text");
    for (size_t i = 0; i < bankedit::RecordSize; ++i) {
      const bool inside = i >= span.offset && i < span.offset + span.width;
      if (!inside && record.bytes()[i] != before.bytes()[i]) Fail("a byte outside the field");
    }
    const bool blanks = want.find_first_not_of(' ') == std::string::npos;
    if (field == bankedit::Field::QuestionText && record.IsEmptySlot() != blanks) {
      Fail("IsEmptySlot disagrees with the question text");
    }
  }
  return 0;
}
