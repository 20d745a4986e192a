// The character set of a CSV. The import reads UTF-8: what it is fed is checked as it comes, and a
// file that is not UTF-8 is refused with one problem at its first bad byte that says what the
// file probably is and how to read it. A CSV in another character set is converted to or from
// UTF-8 by the C library's iconv, in pieces.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bankedit/commands/bank_csv.h"
#include "common/utf8.h"

namespace bankedit {

// A character as a message shows it: `"−" (U+2212)`, or only its code (`U+001B`) for a control or
// format character, which must not reach a terminal as itself.
std::string DescribeCharacter(char32_t ch);

// One conversion from the character set `from` to `to`, through iconv.
class Conversion {
 public:
  Conversion(const std::string& to, const std::string& from);
  ~Conversion();
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  // Whether iconv knows both sets.
  bool known() const { return reinterpret_cast<std::intptr_t>(cd_) != -1; }

  // Converts the next bytes, which may end inside a character, passing what is converted to
  // `take`; false at a byte sequence that is no character of `from`, or one that `to` cannot hold
  // (nothing after it converted).
  bool Convert(std::string_view bytes, const std::function<void(std::string_view)>& take);
  // False if a character is left unfinished.
  bool Finish() const { return held_.empty(); }
  // For a text of its own: no state kept from the last.
  void Reset();

 private:
  iconv_t cd_;
  std::string held_;  // the bytes not yet converted: a character begun
};

// Whether `name` is a character set iconv can convert from and to UTF-8, as it is: a name with
// a '/' is none.
bool KnownCharset(const std::string& name);

// For each record 1 to 500 of `bank` that the export writes, each glyph of a field that `charset`
// cannot hold, once for each field: "NAME: record 12: choice B holds "╬" (U+256C), which
// WINDOWS-1252 cannot hold".
std::vector<std::string> GlyphsNotHeld(std::string_view bank, std::string_view name,
                                       const std::string& charset);

// `utf8` in `charset`, which holds each of its characters.
std::string ConvertedText(const std::string& charset, std::string_view utf8);

// The UTF-8 text of a CSV, passed to `take` as it comes: the bytes fed converted from `charset`
// (none: the bytes are the text, and must be UTF-8). At the first thing wrong nothing more is
// passed on, and Finish gives the one problem: a file with a UTF-16 or UTF-32 byte-order mark,
// bytes that are not UTF-8 (probably Windows-1252), or bytes that are not of `charset`.
class CsvText {
 public:
  CsvText(const std::string& charset, std::function<void(std::string_view)> take);
  void Feed(std::string_view bytes);
  std::optional<CsvProblem> Finish();

 private:
  void Begin();
  void Pass(std::string_view text);
  std::string NotCharset() const;
  void Refuse(std::string what);

  std::string charset_;
  std::optional<Conversion> conversion_;
  std::function<void(std::string_view)> take_;
  std::string start_;  // the first bytes, until they show whether a byte-order mark is there
  bool started_ = false;
  std::optional<CsvProblem> problem_;
  // Where the next character of the text is, counted as the scanner counts.
  common::Utf8Decoder decoder_;
  CsvPosition at_;
  bool after_cr_ = false;
};

}  // namespace bankedit
