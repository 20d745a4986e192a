#include "bankedit/commands/csv_charset.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "common/cp437.h"

namespace bankedit {
namespace {

// Unicode's control, format and line or paragraph separator characters: none is shown as itself.
constexpr std::array<std::pair<char32_t, char32_t>, 20> Unshown = {{
    {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},
    {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
    {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
    {0x110BD, 0x110BD}, {0x13430, 0x1343F}, {0x1D173, 0x1D17A}, {0xE0001, 0xE007F},
}};

// The byte-order marks that say a file is not UTF-8, the longer of two that start alike first.
struct Mark {
  std::string_view bytes;
  std::string_view charset;
};
constexpr std::array<Mark, 4> Marks = {{
    {{"\xFF\xFE\0\0", 4}, "UTF-32"},
    {{"\0\0\xFE\xFF", 4}, "UTF-32"},
    {"\xFF\xFE", "UTF-16"},
    {"\xFE\xFF", "UTF-16"},
}};
constexpr std::size_t LongestMark = 4;

std::string NotUtf8(std::string_view probably, std::string_view charset) {
  return "this file is not UTF-8 (" + std::string(probably) +
         "): save it as \"CSV UTF-8\", or give --charset " + std::string(charset);
}

}  // namespace

std::string DescribeCharacter(char32_t ch) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
  const bool unshown = std::any_of(Unshown.begin(), Unshown.end(), [ch](const auto& range) {
    return ch >= range.first && ch <= range.second;
  });
  if (unshown) return code;
  std::string shown = "\"";
  common::AppendUtf8(shown, ch);
  return shown + "\" (" + code + ")";
}

Conversion::Conversion(const std::string& to, const std::string& from)
    : cd_(iconv_open(to.c_str(), from.c_str())) {}

Conversion::~Conversion() {
  if (known()) iconv_close(cd_);
}

void Conversion::Reset() {
  iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  held_.clear();
}

bool Conversion::Convert(std::string_view bytes,
                         const std::function<void(std::string_view)>& take) {
  held_.append(bytes);
  char* in = held_.data();
  std::size_t in_left = held_.size();
  while (in_left > 0) {
    std::array<char, 16384> out;
    char* out_at = out.data();
    std::size_t out_left = out.size();
    const std::size_t done = iconv(cd_, &in, &in_left, &out_at, &out_left);
    const int error = errno;
    if (out_at != out.data()) take({out.data(), static_cast<std::size_t>(out_at - out.data())});
    if (done != static_cast<std::size_t>(-1) || error == E2BIG) continue;
    if (error != EINVAL) return false;  // EILSEQ: not a character, or none the other set holds
    break;                              // a character begun: the rest of it comes next
  }
  held_.erase(0, held_.size() - in_left);
  return true;
}

std::vector<std::string> GlyphsNotHeld(std::string_view bank, std::string_view name,
                                       const std::string& charset) {
  // Whether the set holds each code's glyph, each converted alone.
  std::array<bool, 256> held{};
  Conversion conversion(charset, "UTF-8");
  for (std::size_t code = 0; code < held.size(); ++code) {
    std::string glyph;
    common::AppendUtf8(glyph, common::Cp437TextGlyph(static_cast<std::uint8_t>(code)));
    held[code] = conversion.Convert(glyph, [](std::string_view) {}) && conversion.Finish();
    conversion.Reset();
  }
  std::vector<std::string> lines;
  for (std::int32_t n = 1; n <= MaxQuestions; ++n) {
    if (static_cast<std::size_t>(RecordStart(n)) >= bank.size()) break;
    if (IsEmptySlotIn(bank, n)) continue;
    const QuestionRecord record = RecordOf(bank, n);
    for (const RecordField& column : RecordFields) {
      std::array<bool, 256> named{};
      for (const char byte : record.FieldView(column.field)) {
        const auto code = static_cast<std::uint8_t>(byte);
        if (held[code] || std::exchange(named[code], true)) continue;
        lines.push_back(std::string(name) + ": record " + std::to_string(n) + ": " +
                        std::string(FieldMessageName(column.field)) + " holds " +
                        DescribeCharacter(common::Cp437TextGlyph(code)) + ", which " + charset +
                        " cannot hold");
      }
    }
  }
  return lines;
}

std::string ConvertedText(const std::string& charset, std::string_view utf8) {
  std::string converted;
  Conversion(charset, "UTF-8").Convert(utf8, [&converted](std::string_view piece) {
    converted.append(piece);
  });
  return converted;
}

bool KnownCharset(const std::string& name) {
  // A '/' would ask iconv to change or drop what it cannot convert.
  return name.find('/') == std::string::npos && Conversion("UTF-8", name).known() &&
         Conversion(name, "UTF-8").known();
}

CsvText::CsvText(const std::string& charset, std::function<void(std::string_view)> take)
    : charset_(charset), take_(std::move(take)) {
  if (!charset.empty()) conversion_.emplace("UTF-8", charset);
}

void CsvText::Feed(std::string_view bytes) {
  if (problem_) return;
  if (conversion_) {
    if (!conversion_->Convert(bytes, [this](std::string_view text) { Pass(text); })) {
      Refuse(NotCharset());
    }
    return;
  }
  if (!started_) {
    // A mark is told from the start of a UTF-8 text only once enough of it has come.
    const std::size_t taken = std::min(bytes.size(), LongestMark - start_.size());
    start_.append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
    if (start_.size() < LongestMark) return;
    Begin();
  }
  Pass(bytes);
}

void CsvText::Begin() {
  started_ = true;
  for (const Mark& mark : Marks) {
    if (start_.starts_with(mark.bytes)) {
      return Refuse(NotUtf8(std::string(mark.charset) + ", by its byte-order mark", mark.charset));
    }
  }
  Pass(start_);
}

void CsvText::Pass(std::string_view text) {
  if (problem_) return;
  // Counted in locals, which no store of the loop can alias, and ASCII outside a character in a
  // loop of its own, so that its bytes cost only their count: --import of 16 MiB at most a
  // quarter of python3's csv module reading it.
  int line = at_.line;
  int column = at_.column;
  bool after_cr = after_cr_;
  const char* const end = text.data() + text.size();
  for (const char* p = text.data(); p != end; ++p) {
    if (!decoder_.Started()) {
      for (; p != end && static_cast<std::uint8_t>(*p) < 0x80; ++p) {
        const char byte = *p;
        if (byte == '\r' || (byte == '\n' && !after_cr)) {
          ++line;
          column = 1;
        } else if (byte != '\n') {
          ++column;
        }
        after_cr = byte == '\r';
      }
      if (p == end) break;
    }
    after_cr = false;
    const common::Utf8Decoder::Step step = decoder_.Feed(static_cast<std::uint8_t>(*p));
    if (step.status == common::Utf8Decoder::Status::Invalid) {
      at_ = {line, column};
      return Refuse(NotUtf8("probably Windows-1252", "WINDOWS-1252"));
    }
    // A byte-order mark at the very start is no character.
    if (step.status == common::Utf8Decoder::Status::Complete &&
        (step.ch != 0xFEFF || CsvPosition{line, column} != CsvPosition{})) {
      ++column;
    }
  }
  at_ = {line, column};
  after_cr_ = after_cr;
  take_(text);
}

std::string CsvText::NotCharset() const {
  return "this file is not " + charset_ + ": give --charset the character set it is saved in";
}

void CsvText::Refuse(std::string what) {
  if (!problem_) problem_ = CsvProblem{at_.line, at_.column, std::move(what)};
}

std::optional<CsvProblem> CsvText::Finish() {
  if (!conversion_ && !started_) Begin();
  if (conversion_ && !conversion_->Finish()) Refuse(NotCharset());
  if (decoder_.Started()) Refuse(NotUtf8("probably Windows-1252", "WINDOWS-1252"));
  return std::move(problem_);
}

}  // namespace bankedit
