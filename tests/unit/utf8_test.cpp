/*
 * Checks UTF-8 decoding and encoding against shared tables of valid characters and broken
 * sequences, then against every code point and every pair of bytes. The tables go through
 * Utf8Decoder a byte at a time, which shows the status at each byte, and through DecodeUtf8 as
 * whole texts, which shows what is kept and whether the text is valid. The encoder is held to the
 * same valid table, so both directions must agree on the bytes.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace common {
namespace {

using Status = Utf8Decoder::Status;

// The status of each byte of `bytes` fed in turn to a fresh decoder, and the characters completed.
struct Fed {
  std::vector<Status> statuses;
  std::u32string chars;
};
// Each call has its own decoder, so no half-read character carries over from one row to the next.
// Feeding goes on after an Invalid, so callers that expect one must cut the bytes there.
Fed FeedEach(const std::string& bytes) {
  Utf8Decoder decoder;
  Fed fed;
  for (const char byte : bytes) {
    const Utf8Decoder::Step step = decoder.Feed(static_cast<std::uint8_t>(byte));
    fed.statuses.push_back(step.status);
    if (step.status == Status::Complete) fed.chars += step.ch;
  }
  return fed;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  for (const char byte : bytes) {
    // Room for two digits, the space and the terminating null, with nothing to spare. Without the
    // inner cast, a signed char such as C3 would widen to FFFFFFC3 and lose its last digits here.
    char text[4];
    std::snprintf(text, sizeof text, "%02X ",
                  static_cast<unsigned>(static_cast<std::uint8_t>(byte)));
    out += text;
  }
  return out;
}

// `bytes` must not be empty, because the decoder test subtracts one from its size. That is why the
// null character is built by count: the literal "\0" would convert to an empty string.
struct Valid {
  std::string bytes;
  char32_t ch;
};
// The ends of each length's range, and the edges of the ranges refused within them.
const Valid ValidCharacters[] = {
    {std::string(1, '\0'), 0x0000},
    {"A", 0x0041},
    {"\x7F", 0x007F},
    {"\xC2\x80", 0x0080},
    {"\xC3\xA9", 0x00E9},
    {"\xDF\xBF", 0x07FF},
    {"\xE0\xA0\x80", 0x0800},
    {"\xE2\x98\xBA", 0x263A},
    {"\xED\x9F\xBF", 0xD7FF},  // the last before the surrogates
    {"\xEE\x80\x80", 0xE000},  // the first after them
    {"\xEF\xBF\xBF", 0xFFFF},
    {"\xF0\x90\x80\x80", 0x10000},
    {"\xF0\x9F\x98\x80", 0x1F600},
    {"\xF4\x8F\xBF\xBF", 0x10FFFF},
};

TEST(Utf8Decoder, EachValidCharacterCompletesAtItsLastByte) {
  for (const Valid& c : ValidCharacters) {
    SCOPED_TRACE(Hex(c.bytes));
    const Fed fed = FeedEach(c.bytes);
    // E2 98 BA, for example, must give Incomplete, Incomplete, Complete.
    std::vector<Status> expected(c.bytes.size() - 1, Status::Incomplete);
    expected.push_back(Status::Complete);
    EXPECT_EQ(fed.statuses, expected);
    EXPECT_EQ(fed.chars, std::u32string(1, c.ch));

    const Utf8Text text = DecodeUtf8(c.bytes);
    EXPECT_TRUE(text.valid);
    EXPECT_EQ(text.chars, std::u32string(1, c.ch));
  }
}

TEST(Utf8Encoder, WritesEachValidCharacterAsItsBytes) {
  for (const Valid& c : ValidCharacters) {
    // Starting from "x" shows that AppendUtf8 adds to the string and leaves what it already held.
    std::string out = "x";
    AppendUtf8(out, c.ch);
    EXPECT_EQ(out, "x" + c.bytes) << std::hex << static_cast<unsigned>(c.ch);
    EXPECT_EQ(Utf8Length(c.ch), c.bytes.size()) << std::hex << static_cast<unsigned>(c.ch);
  }
}

struct Invalid {
  const char* what;
  std::string bytes;
  std::size_t broken_at;  // the byte at which the decoder says Invalid
};
const Invalid InvalidSequences[] = {
    {"continuation byte alone", "\x80", 0},
    {"last continuation byte alone", "\xBF", 0},
    {"overlong two-byte lead C0", "\xC0\xAF", 0},
    {"overlong two-byte lead C1", "\xC1\xBF", 0},
    {"overlong three bytes", "\xE0\x9F\xBF", 1},
    {"first surrogate", "\xED\xA0\x80", 1},
    {"last surrogate", "\xED\xBF\xBF", 1},
    {"overlong four bytes", "\xF0\x8F\xBF\xBF", 1},
    {"above U+10FFFF", "\xF4\x90\x80\x80", 1},
    {"lead F5", "\xF5\x80\x80\x80", 0},
    {"byte FE", "\xFE", 0},
    {"byte FF", "\xFF", 0},
    {"ASCII where the second byte belongs", "\xC2\x41", 1},
    {"a lead where the second byte belongs", "\xC2\xC2\x80", 1},
    {"ASCII where the third byte belongs", "\xE2\x82\x41", 2},
    {"ASCII where the fourth byte belongs", "\xF0\x9F\x98\x41", 3},
    {"above the range of a later byte", "\xE2\xC0\x80", 1},
};

TEST(Utf8Decoder, EachBrokenSequenceIsInvalidAtTheByteThatBreaksIt) {
  for (const Invalid& c : InvalidSequences) {
    SCOPED_TRACE(c.what);
    // The bytes after the breaking one are left out, as each would add a status of its own. E0 9F
    // BF breaks at index 1, so only E0 9F is fed, for Incomplete and then Invalid.
    const Fed fed = FeedEach(c.bytes.substr(0, c.broken_at + 1));
    std::vector<Status> expected(c.broken_at, Status::Incomplete);
    expected.push_back(Status::Invalid);
    EXPECT_EQ(fed.statuses, expected);
    EXPECT_TRUE(fed.chars.empty());

    // The whole sequence goes in here, yet no character may come out, even where the breaking byte
    // is valid alone: C2 41 doesn't yield "A".
    const Utf8Text text = DecodeUtf8(c.bytes);
    EXPECT_FALSE(text.valid);
    EXPECT_TRUE(text.chars.empty());
  }
}

TEST(Utf8Decoder, StartsAfreshAfterABrokenSequence) {
  for (const Invalid& c : InvalidSequences) {
    SCOPED_TRACE(c.what);
    Utf8Decoder decoder;
    for (std::size_t i = 0; i <= c.broken_at; ++i) {
      decoder.Feed(static_cast<std::uint8_t>(c.bytes[i]));
    }
    // The breaking byte is used up and doesn't begin a new character, even if it is a lead: after
    // C2 C2 the decoder holds nothing, so the "a" that follows completes at once.
    EXPECT_FALSE(decoder.Started());
    std::u32string chars;
    for (const char byte : std::string("a\xE2\x98\xBA")) {
      const Utf8Decoder::Step step = decoder.Feed(static_cast<std::uint8_t>(byte));
      if (step.status == Status::Complete) chars += step.ch;
    }
    EXPECT_EQ(chars, U"a\u263A");
  }
}

TEST(Utf8Decoder, ACharacterWaitsForItsBytesAcrossFeeds) {
  // Every valid character one after the other, a byte at a time: each completes in turn, and the
  // decoder says a character is begun exactly between its first and last byte.
  Utf8Decoder decoder;
  std::u32string chars;
  std::u32string expected;
  for (const Valid& c : ValidCharacters) {
    expected += c.ch;
    for (std::size_t i = 0; i < c.bytes.size(); ++i) {
      const Utf8Decoder::Step step = decoder.Feed(static_cast<std::uint8_t>(c.bytes[i]));
      const bool last = i + 1 == c.bytes.size();
      EXPECT_EQ(step.status, last ? Status::Complete : Status::Incomplete) << Hex(c.bytes);
      EXPECT_EQ(decoder.Started(), !last) << Hex(c.bytes);
      if (last) chars += step.ch;
    }
  }
  EXPECT_EQ(chars, expected);
}

// In the rows that are cut off, no byte is wrong in itself. The text is invalid because it ends
// inside a character, which the status of its last byte alone, Incomplete, wouldn't show.
TEST(Utf8Text, KeepsTheCharactersBeforeTheFirstBrokenByte) {
  struct Case {
    const char* what;
    std::string bytes;
    std::u32string chars;
    bool valid;
  };
  const Case cases[] = {
      {"empty", "", U"", true},
      {"several characters", "a\xC3\xA9\xE2\x98\xBA\xF0\x9F\x98\x80", U"a\u00E9\u263A\U0001F600",
       true},
      {"a broken byte in the middle", "ab\xFF\xC3\xA9", U"ab", false},
      {"a character cut off by the end", "ab\xE2\x98", U"ab", false},
      {"a four-byte character cut off", "\xC3\xA9\xF0\x9F\x98", U"\u00E9", false},
      {"a lead where a continuation belongs", "a\xC3\xC3\xA9", U"a", false},
      {"nothing after the first broken byte counts", "\x80z\xC3\xA9", U"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Utf8Text text = DecodeUtf8(c.bytes);
    EXPECT_EQ(text.chars, c.chars);
    EXPECT_EQ(text.valid, c.valid);
  }
}

TEST(Utf8Text, EveryCharacterComesBackFromItsEncodingAndNoSurrogateDoes) {
  // The assertions stop at the first mismatch, where expectations could report up to 1,114,112 of
  // them.
  for (char32_t ch = 0; ch <= 0x10FFFF; ++ch) {
    std::string bytes;
    AppendUtf8(bytes, ch);
    // This holds for surrogates too: the encoder's output has the length Utf8Length gives, and it
    // is the decoder that refuses it.
    ASSERT_EQ(bytes.size(), Utf8Length(ch)) << std::hex << static_cast<unsigned>(ch);
    const Utf8Text text = DecodeUtf8(bytes);
    const bool surrogate = ch >= 0xD800 && ch <= 0xDFFF;
    ASSERT_EQ(text.valid, !surrogate) << std::hex << static_cast<unsigned>(ch);
    if (!surrogate) {
      ASSERT_EQ(text.chars, std::u32string(1, ch));
    }
  }
}

TEST(Utf8Text, ATwoByteTextIsValidOnlyAsTwoASCIIBytesOrOneTwoByteCharacter) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      // The braces make a string of exactly these two bytes, so a zero byte counts as a character
      // and doesn't end the text.
      const std::string bytes{static_cast<char>(a), static_cast<char>(b)};
      const bool ascii = a < 0x80 && b < 0x80;
      // Leads C0 and C1 are out because they could only spell characters below 0x80, as C1 BF
      // would spell 7F. Leads from E0 up need more than two bytes, so such a text ends too soon.
      const bool two_byte = a >= 0xC2 && a <= 0xDF && b >= 0x80 && b <= 0xBF;
      ASSERT_EQ(DecodeUtf8(bytes).valid, ascii || two_byte) << Hex(bytes);
    }
  }
}

}  // namespace
}  // namespace common
