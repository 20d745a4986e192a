/*
 * Feeds byte strings and made-up clock readings to a KeyDecoder and compares the keys that come
 * back, so no test sleeps or needs a terminal. Feed takes bytes with their arrival time, Tick lets
 * time pass, Flush ends the input, and Pending and Deadline show what the decoder still holds
 * between calls. Small builders name the expected keys, and the table rows run through DecodeAll,
 * which is one Feed and one Tick at the timeout. The later tests drive the decoder step by step,
 * because they are about state kept from one call to the next: split input, deadlines, unfinished
 * characters and very long sequences.
 */
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace terminal {

// Readable failures: "Up+ctrl" instead of bytes.
void PrintTo(const Key& key, std::ostream* os) {
  // Indexed by the numeric value of the kind, so the names have to stay in the order of KeyKind: a
  // kind inserted there without a name here shifts the names after it, and one past the end reads
  // outside the array. The code is turned into an int because a one-byte integer would be streamed
  // as a character.
  static const char* const Names[] = {"Char",     "Backspace", "Up",        "Down",     "Left",
                                      "Right",    "Home",      "End",       "Insert",   "Delete",
                                      "PageUp",   "PageDown",  "Function",  "ShiftTab", "Alt",
                                      "Unmapped", "Break",     "EndOfInput"};
  *os << Names[static_cast<int>(key.kind)] << "(" << int{key.code} << ")";
  // Modifiers follow in a fixed order, so F4 with Shift and Ctrl prints as Function(4)+shift+ctrl.
  if (key.shift) *os << "+shift";
  if (key.alt) *os << "+alt";
  if (key.ctrl) *os << "+ctrl";
}

namespace {

// The clock reading, in milliseconds, at which a test's first bytes arrive. Other times are
// written as offsets from it, so T + 49 is 49 ms later.
constexpr std::int64_t T = 1000;

// The code defaults to 0 for kinds that carry none, such as the arrows. Since the code is compared
// along with the kind, a key that does carry one has to be built with it.
Key K(KeyKind kind, std::uint8_t code = 0) {
  return Key{kind, code};
}
// Sets all three flags at once, so the wrappers below do not add up: Shift(Ctrl(key)) would end
// with shift alone, and combinations have to be spelled out here. In the sequences the modifier
// parameter is one more than the sum of shift 1, alt 2 and ctrl 4: in "\x1b[1;6S" the 6 is 1 + 1 +
// 4, which is F4 with shift and ctrl, and 8 stands for all three.
Key Mod(Key key, bool shift, bool alt, bool ctrl) {
  key.shift = shift;
  key.alt = alt;
  key.ctrl = ctrl;
  return key;
}
Key Shift(Key key) {
  return Mod(key, true, false, false);
}
Key Ctrl(Key key) {
  return Mod(key, false, false, true);
}
// For Alt held with a key that has a kind of its own: the kind stays and the alt flag is set, as
// in AltOf(K(KeyKind::Up)). Alt with a character is a different value, built by Alt() below.
Key AltOf(Key key) {
  return Mod(key, false, true, false);
}
// The function key's number travels in the code, so F(12) is kind Function with code 12.
Key F(std::uint8_t n) {
  return K(KeyKind::Function, n);
}
// Alt with a character is its own kind with the character as code, and the alt flag stays unset.
// AltOf(CharKey('x')) would therefore not equal Alt('x'). Codes above 127, such as 130 for an e
// with an acute accent, are given through K(KeyKind::Alt, 130) instead.
Key Alt(char c) {
  return K(KeyKind::Alt, static_cast<std::uint8_t>(c));
}
// Stands for input that has no key here. A well-formed UTF-8 character without a CP437 code gives
// one of these, while a malformed or cut one gives one for each of its bytes.
const Key Unmapped = K(KeyKind::Unmapped);
// The Esc key has no kind of its own: it is the character 27.
const Key Esc = CharKey(27);
// Byte 127 is expected to give this kind, while byte 8 stays CharKey(8), so the two can be told
// apart.
const Key Backspace = K(KeyKind::Backspace);

// Feeds all bytes at once, then lets the timeout pass: what a whole chunk of input means.
std::vector<Key> DecodeAll(const std::string& bytes) {
  // A fresh decoder for each call, so nothing pending leaks from one row into the next.
  KeyDecoder decoder;
  std::vector<Key> keys = decoder.Feed(bytes, T);
  // Whatever began to wait at T is due exactly now. A lone "\x1b" gives nothing from Feed and
  // comes out here as Esc; a broken "\x1b[1;5" is dropped here without a key.
  const std::vector<Key> rest = decoder.Tick(T + KeyDecoder::EscTimeoutMs);
  keys.insert(keys.end(), rest.begin(), rest.end());
  // The timeout does not end a started UTF-8 character, so a row whose bytes stop inside one would
  // fail here. Such rows need a byte that breaks the character, as the "a" after "\xe2\x96" does;
  // the cut character at the end of input is tested with Flush.
  EXPECT_FALSE(decoder.Pending()) << "bytes left after the timeout";
  return keys;
}

// One row: the bytes that arrive and the keys they mean. The name becomes part of the test's name,
// so it may hold just letters, digits and underscores and must be unique in its table. A NUL byte
// needs an explicit length, since a plain literal would end at it. A literal is split after a hex
// escape when the next character is a hex digit too: "\x1b" followed directly by "a" would be read
// as one longer escape.
struct Case {
  const char* name;
  std::string bytes;
  std::vector<Key> keys;
};

// GoogleTest finds this overload by the argument's type and shows the row's name in a failure, not
// its raw control bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Needs no state of its own. The three tables below, Table, Text and Swallowed, instantiate the
// same test with their rows.
class KeySequences : public ::testing::TestWithParam<Case> {};

// The whole vector is compared, so a missing key, an extra one or a changed order fails as well.
// For swallowed input the text around it shows where the sequence ended.
TEST_P(KeySequences, DecodeToKeys) {
  const Case& c = GetParam();
  EXPECT_EQ(DecodeAll(c.bytes), c.keys);
}

// Every row of the keyboard table, with its modifiers.
INSTANTIATE_TEST_SUITE_P(
    Table, KeySequences,
    ::testing::Values(
        // Arrows.
        Case{"csi_up", "\x1b[A", {K(KeyKind::Up)}}, Case{"csi_down", "\x1b[B", {K(KeyKind::Down)}},
        Case{"csi_right", "\x1b[C", {K(KeyKind::Right)}},
        Case{"csi_left", "\x1b[D", {K(KeyKind::Left)}},
        Case{"ss3_arrows",
             "\x1bOA\x1bOB\x1bOC\x1bOD",
             {K(KeyKind::Up), K(KeyKind::Down), K(KeyKind::Right), K(KeyKind::Left)}},
        Case{"ctrl_arrows",
             "\x1b[1;5A\x1b[1;5B\x1b[1;5C\x1b[1;5D",
             {Ctrl(K(KeyKind::Up)), Ctrl(K(KeyKind::Down)), Ctrl(K(KeyKind::Right)),
              Ctrl(K(KeyKind::Left))}},
        Case{"rxvt_ctrl_arrows",
             "\x1bOa\x1bOb\x1bOc\x1bOd",
             {Ctrl(K(KeyKind::Up)), Ctrl(K(KeyKind::Down)), Ctrl(K(KeyKind::Right)),
              Ctrl(K(KeyKind::Left))}},
        Case{"rxvt_shift_arrows", "\x1b[a\x1b[d", {Shift(K(KeyKind::Up)), Shift(K(KeyKind::Left))}},
        // Home and End.
        Case{"home_end_csi", "\x1b[H\x1b[F", {K(KeyKind::Home), K(KeyKind::End)}},
        Case{"home_end_ss3", "\x1bOH\x1bOF", {K(KeyKind::Home), K(KeyKind::End)}},
        Case{"home_end_tilde",
             "\x1b[1~\x1b[7~\x1b[4~\x1b[8~",
             {K(KeyKind::Home), K(KeyKind::Home), K(KeyKind::End), K(KeyKind::End)}},
        Case{
            "ctrl_home_end", "\x1b[1;5H\x1b[1;5F", {Ctrl(K(KeyKind::Home)), Ctrl(K(KeyKind::End))}},
        Case{"rxvt_ctrl_home_end",
             "\x1b[7^\x1b[8^",
             {Ctrl(K(KeyKind::Home)), Ctrl(K(KeyKind::End))}},
        Case{"rxvt_shift_and_ctrl_shift",
             "\x1b[7$\x1b[8@",
             {Shift(K(KeyKind::Home)), Mod(K(KeyKind::End), true, false, true)}},
        // Ins, Del, PgUp, PgDn, plain and with every modifier bit.
        Case{"edit_keys",
             "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
             {K(KeyKind::Insert), K(KeyKind::Delete), K(KeyKind::PageUp), K(KeyKind::PageDown)}},
        Case{"edit_keys_modified",
             "\x1b[2;2~\x1b[3;3~\x1b[5;5~\x1b[6;8~",
             {Shift(K(KeyKind::Insert)), AltOf(K(KeyKind::Delete)), Ctrl(K(KeyKind::PageUp)),
              Mod(K(KeyKind::PageDown), true, true, true)}},
        Case{"rxvt_ctrl_pgdn", "\x1b[6^", {Ctrl(K(KeyKind::PageDown))}},
        // F1-F4.
        Case{"f1_f4_ss3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {F(1), F(2), F(3), F(4)}},
        Case{"f1_f4_tilde", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {F(1), F(2), F(3), F(4)}},
        Case{"f1_f5_linux_console",
             "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
             {F(1), F(2), F(3), F(4), F(5)}},
        Case{"f1_f4_modified",
             "\x1b[1;2P\x1b[1;5Q\x1b[1;3R\x1b[1;6S",
             {Shift(F(1)), Ctrl(F(2)), AltOf(F(3)), Mod(F(4), true, false, true)}},
        Case{"f1_ss3_old_modifier", "\x1bO5P", {Ctrl(F(1))}},
        // F5-F12.
        Case{"f5_f12",
             "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
             {F(5), F(6), F(7), F(8), F(9), F(10), F(11), F(12)}},
        Case{"f5_f12_modified", "\x1b[15;2~\x1b[24;5~", {Shift(F(5)), Ctrl(F(12))}},
        // Shift-Tab, Alt.
        Case{"shift_tab", "\x1b[Z", {K(KeyKind::ShiftTab)}},
        Case{"alt_letters_digits",
             "\x1b"
             "a\x1bZ\x1b"
             "5\x1b-\x1b=",
             {Alt('a'), Alt('Z'), Alt('5'), Alt('-'), Alt('=')}},
        Case{"alt_with_ctrl_key", "\x1b\x7f\x1b\r", {AltOf(Backspace), Alt('\r')}},
        Case{"alt_with_glyph_of_127", "\x1b\xe2\x8c\x82", {K(KeyKind::Alt, 127)}},
        Case{"alt_with_cp437_char", "\x1b\xc3\xa9", {K(KeyKind::Alt, 130)}},
        Case{
            "alt_prefix_on_sequence", "\x1b\x1b[A\x1b\x1bOP", {AltOf(K(KeyKind::Up)), AltOf(F(1))}},
        // ESC ESC not followed by a key's whole sequence: the first ESC is the Esc key.
        Case{"esc_esc", "\x1b\x1b", {Esc, Esc}},
        Case{"esc_esc_letter", "\x1b\x1bx", {Esc, Alt('x')}},
        Case{"esc_esc_o_times_out", "\x1b\x1bO", {Esc, Alt('O')}},
        Case{"esc_esc_bracket_times_out", "\x1b\x1b[", {Esc, Alt('[')}},
        Case{"esc_esc_string_introducer_times_out", "\x1b\x1b]", {Esc, Alt(']')}},
        Case{"esc_esc_unknown_sequence_is_swallowed", "\x1b\x1b[99~x", {CharKey('x')}},
        // An introducer alone was Alt with its character.
        Case{"alt_introducer_alone", "\x1bP", {Alt('P')}}, Case{"alt_o_alone", "\x1bO", {Alt('O')}},
        Case{"alt_bracket_alone", "\x1b[", {Alt('[')}}),
    [](const auto& info) { return std::string(info.param.name); });

// Text, Ctrl keys and UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Text, KeySequences,
    ::testing::Values(
        Case{"ascii", "aZ ~", {CharKey('a'), CharKey('Z'), CharKey(' '), CharKey('~')}},
        Case{"ctrl_keys",
             std::string("\x01\x03\x08\t\r\x1c", 6),
             {CharKey(1), CharKey(3), CharKey(8), CharKey(9), CharKey(13), CharKey(28)}},
        Case{"del_byte_is_backspace", "\x7f\x08", {Backspace, CharKey(8)}},
        Case{"glyph_of_127_types_127", "\xe2\x8c\x82", {CharKey(127)}},
        Case{"nul_is_char_0", std::string(1, '\0'), {CharKey(0)}},
        Case{"cp437_letters_and_blocks",
             "\xc3\xa9\xe2\x96\x91\xc2\xa0",
             {CharKey(130), CharKey(176), CharKey(255)}},
        Case{"not_in_cp437", "\xe2\x82\xac\xf0\x9f\x98\x80", {Unmapped, Unmapped}},
        Case{"c1_control_as_utf8", "\xc2\x85", {Unmapped}},
        Case{"stray_continuation_and_bad_leads", "\x80\xc0\xff", {Unmapped, Unmapped, Unmapped}},
        Case{"truncated_then_text",
             "\xe2\x96"
             "a",
             {Unmapped, Unmapped, CharKey('a')}},
        Case{"overlong_slash", "\xc0\xaf", {Unmapped, Unmapped}},
        Case{"encoded_surrogate", "\xed\xa0\x80", {Unmapped, Unmapped, Unmapped}},
        Case{"c1_csi_byte_is_not_a_sequence",
             "\x9b"
             "A",
             {Unmapped, CharKey('A')}}),
    [](const auto& info) { return std::string(info.param.name); });

// Sequences that are not keys vanish whole; the text around them stays.
INSTANTIATE_TEST_SUITE_P(
    Swallowed, KeySequences,
    ::testing::Values(
        Case{"unknown_tilde", "a\x1b[99~b", {CharKey('a'), CharKey('b')}},
        Case{"unknown_final", "\x1b[5Ax", {CharKey('x')}},
        Case{"focus_events", "\x1b[I\x1b[Ox", {CharKey('x')}},
        Case{"sgr_mouse", "\x1b[<0;10;5Mx\x1b[<0;10;5m", {CharKey('x')}},
        Case{"x10_mouse_raw_bytes", "\x1b[M !!x", {CharKey('x')}},
        // A report never holds a byte below 32: one that comes inside it is the key it is.
        Case{"x10_mouse_cut_by_enter", "\x1b[M\r", {CharKey(13)}},
        Case{"x10_mouse_cut_by_break", "\x1b[M \x03", {CharKey(3)}},
        Case{"x10_mouse_cut_by_ctrl_backslash", "\x1b[M !\x1cx", {CharKey(28), CharKey('x')}},
        Case{"bracketed_paste_text_kept", "\x1b[200~hi\x1b[201~", {CharKey('h'), CharKey('i')}},
        Case{"cursor_position_report", "\x1b[12;40Rx", {CharKey('x')}},
        Case{"device_attributes", "\x1b[?62;22cx", {CharKey('x')}},
        Case{"intermediate_bytes", "\x1b[1 qx\x1b[?1;2$yz", {CharKey('x'), CharKey('z')}},
        Case{"osc_bel", "\x1b]11;rgb:0000/0000/0000\ax", {CharKey('x')}},
        Case{"osc_st", "\x1b]0;title\x1b\\x", {CharKey('x')}},
        Case{"dcs_st", "\x1bP1$r0m\x1b\\x", {CharKey('x')}},
        Case{"string_cut_by_sequence", "\x1b]0;ti\x1b[A", {K(KeyKind::Up)}},
        Case{"ss3_unknown", "\x1bOzx", {CharKey('x')}},
        Case{"linux_console_unknown", "\x1b[[Zx", {CharKey('x')}},
        Case{"control_byte_breaks_sequence", "\x1b[1;\r", {CharKey(13)}},
        Case{"esc_breaks_sequence", "\x1b[1;5\x1b[B", {K(KeyKind::Down)}},
        Case{"bare_linux_console_prefix", "\x1b[[", {}},
        Case{"broken_csi_times_out", "\x1b[1;5", {}},
        Case{"unterminated_osc_times_out", "\x1b]0;tit", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Any split of a chunk between two feeds decodes as the whole chunk does, when the second part
// follows within the timeout.
TEST(KeyDecoderSplit, EverySplitPointGivesTheSameKeys) {
  // Puts many kinds of sequence side by side: 9 keys come out, namely a, Ctrl-Up, CP437 character
  // 176, Alt-F1, F2, Alt-x, Ctrl-PgDn, Shift-F12 and z, while the string ended by BEL and the
  // mouse report give none. It ends in a plain letter so that nothing is left waiting after the
  // last byte.
  const std::string bytes =
      "a\x1b[1;5A\xe2\x96\x91\x1b\x1bOP\x1b]0;t\a\x1b[[B\x1bx\x1b[6^\x1b[M !!\x1b[24;2~z";
  const std::vector<Key> whole = DecodeAll(bytes);
  // Starts at 1 and stops before the length, so both parts hold at least one byte.
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
    KeyDecoder decoder;
    std::vector<Key> keys = decoder.Feed(bytes.substr(0, cut), T);
    // The last millisecond before the timeout: an Esc left over from T is due at T + 50, so it
    // must still join the bytes that come now.
    const std::vector<Key> second = decoder.Feed(bytes.substr(cut), T + 49);
    keys.insert(keys.end(), second.begin(), second.end());
    // No Tick is made here, so the second part alone has to complete everything.
    EXPECT_FALSE(decoder.Pending()) << "cut at " << cut;
    EXPECT_EQ(keys, whole) << "cut at " << cut;
  }
}

TEST(KeyDecoderSplit, ByteByByteWithinTheTimeout) {
  const std::string bytes = "\x1b[15;5~\x1b\x1b[B\xc3\xa9";
  KeyDecoder decoder;
  // Most feeds return nothing, as their byte only extends a sequence, so the keys are gathered
  // over the whole loop.
  std::vector<Key> keys;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Each byte comes 10 ms after the last: a slow link, but each sequence within 50 ms.
    for (const Key& k : decoder.Feed(bytes.substr(i, 1), T + static_cast<int>(i % 4) * 10)) {
      keys.push_back(k);
    }
  }
  // Thirteen bytes make three keys. In the first sequence 15 selects F5 and 5 is 1 + 4, Ctrl; the
  // extra Esc before "\x1b[B" adds Alt to Down; the last two bytes are one UTF-8 character.
  EXPECT_EQ(keys, (std::vector<Key>{Ctrl(F(5)), AltOf(K(KeyKind::Down)), CharKey(130)}));
}

// An Esc byte may be the Esc key or the start of a sequence, so it is held until the deadline. The
// deadline itself counts as passed: nothing at T + 49, the key at T + 50.
TEST(KeyDecoderTiming, LoneEscWaitsForTheTimeout) {
  KeyDecoder decoder;
  EXPECT_TRUE(decoder.Feed("\x1b", T).empty());
  EXPECT_TRUE(decoder.Pending());
  EXPECT_EQ(decoder.Deadline(), T + KeyDecoder::EscTimeoutMs);
  EXPECT_TRUE(decoder.Tick(T + 49).empty());
  EXPECT_EQ(decoder.Tick(T + 50), std::vector<Key>{Esc});
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
  // The key was handed out once; a later Tick must not repeat it.
  EXPECT_TRUE(decoder.Tick(T + 500).empty());
}

TEST(KeyDecoderTiming, SequenceSplitWithinTheTimeout) {
  KeyDecoder decoder;
  EXPECT_TRUE(decoder.Feed("\x1b", T).empty());
  // The held Esc and the new bytes are read as one sequence. Without that join this would be Esc,
  // "[" and "A".
  EXPECT_EQ(decoder.Feed("[A", T + 5), std::vector<Key>{K(KeyKind::Up)});
}

TEST(KeyDecoderTiming, DeadlineCountsFromTheFirstPendingByte) {
  KeyDecoder decoder;
  EXPECT_TRUE(decoder.Feed("\x1b", T).empty());
  EXPECT_TRUE(decoder.Feed("[1;", T + 30).empty());
  // Still 50 ms after the Esc, not after the bytes that came at T + 30. If each byte renewed the
  // wait, this would be T + 80, and a slow trickle could hold the keys back without end.
  EXPECT_EQ(decoder.Deadline(), T + 50);
  // A key before the pending part moves the deadline to the new part's arrival.
  KeyDecoder other;
  EXPECT_EQ(other.Feed("x\x1b", T), std::vector<Key>{CharKey('x')});
  // The first two bytes finish Up, so the Esc behind them is a new start with its own 50 ms, from
  // T + 20 to T + 70.
  EXPECT_EQ(other.Feed("[A\x1b", T + 20), std::vector<Key>{K(KeyKind::Up)});
  EXPECT_EQ(other.Deadline(), T + 70);
}

TEST(KeyDecoderTiming, LateBytesFollowATimedOutEsc) {
  // Bytes that come after the timeout are keys of their own: Esc, then "[" and "A" typed.
  KeyDecoder decoder;
  EXPECT_TRUE(decoder.Feed("\x1b", T).empty());
  // No Tick came between, so Feed has to apply the timeout itself, before it looks at the new
  // bytes. Otherwise a late Tick would turn typed keys into Up.
  EXPECT_EQ(decoder.Feed("[A", T + 60), (std::vector<Key>{Esc, CharKey('['), CharKey('A')}));
}

TEST(KeyDecoderTiming, BrokenSequenceIsSwallowedAtTheTimeout) {
  KeyDecoder decoder;
  EXPECT_TRUE(decoder.Feed("\x1b[2", T).empty());
  // An empty result does not mean that nothing changed: the broken sequence was dropped, which
  // Pending shows.
  EXPECT_TRUE(decoder.Tick(T + 50).empty());
  EXPECT_FALSE(decoder.Pending());
  // Had "\x1b[2" been kept, this byte would have completed it as Insert.
  EXPECT_EQ(decoder.Feed("~", T + 51), std::vector<Key>{CharKey('~')});
}

// A started UTF-8 character waits for the rest of its bytes however long they take: the Esc
// timeout is not applied to it, and while it is all that is pending no wake-up is asked for. The
// byte that breaks it (or the end of the input) makes its first byte an Unmapped key; the
// breaking byte is then read on its own.
TEST(KeyDecoderTiming, AStartedCharacterWaitsForItsBytesWithoutATimeout) {
  // In milliseconds, far beyond the Esc timeout, so a timeout applied by mistake would show.
  constexpr std::int64_t Minute = 60'000;
  enum Do { Feed, Tick, Flush };
  // One call on the decoder and what must hold right after it. The time is a full clock reading,
  // not a delay since the step before; Flush takes no time, so there it is used for the trace
  // alone.
  struct Step {
    Do what;
    std::int64_t at;
    std::string bytes;  // for Feed
    std::vector<Key> keys;
    std::optional<std::int64_t> deadline;  // after the step
  };
  // The steps of a case share one decoder, so each builds on what the earlier ones left. For
  // example, "\xc3" waits without a deadline; an Esc one minute later makes it Unmapped and starts
  // a wait of 50 ms from that moment, not from T. After "\xe0" the byte "\x80" is outside the
  // allowed second bytes, A0 to BF, so neither belongs to a character and two Unmapped keys come
  // out.
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"2-byte character split after its first byte",
       {{Feed, T, "\xc3", {}, std::nullopt},
        {Tick, T + Minute, "", {}, std::nullopt},
        {Feed, T + 2 * Minute, "\xa9", {CharKey(130)}, std::nullopt}}},
      {"3-byte character split after each byte",
       {{Feed, T, "\xe2", {}, std::nullopt},
        {Tick, T + Minute, "", {}, std::nullopt},
        {Feed, T + Minute, "\x96", {}, std::nullopt},
        {Tick, T + 2 * Minute, "", {}, std::nullopt},
        {Feed, T + 3 * Minute, "\x91", {CharKey(176)}, std::nullopt}}},
      {"3-byte character split after its second byte",
       {{Feed, T, "\xe2\x8c", {}, std::nullopt},
        {Tick, T + Minute, "", {}, std::nullopt},
        {Feed, T + Minute, "\x82", {CharKey(127)}, std::nullopt}}},
      {"4-byte character split after each byte is one key",
       {{Feed, T, "\xf0", {}, std::nullopt},
        {Feed, T + Minute, "\x9f", {}, std::nullopt},
        {Tick, T + 2 * Minute, "", {}, std::nullopt},
        {Feed, T + 2 * Minute, "\x98", {}, std::nullopt},
        {Feed, T + 3 * Minute, "\x80", {Unmapped}, std::nullopt}}},
      {"the rest of a character with text after it",
       {{Feed, T, "\xc3", {}, std::nullopt},
        {Feed, T + Minute, "\xa9x", {CharKey(130), CharKey('x')}, std::nullopt}}},
      {"the rest of a character with an Esc after it",
       {{Feed, T, "\xc3", {}, std::nullopt},
        {Feed, T + Minute, "\xa9\x1b", {CharKey(130)}, T + Minute + KeyDecoder::EscTimeoutMs},
        {Tick, T + Minute + KeyDecoder::EscTimeoutMs, "", {Esc}, std::nullopt}}},
      {"a started character broken by an Esc, whose timeout counts from its arrival",
       {{Feed, T, "\xc3", {}, std::nullopt},
        {Feed, T + Minute, "\x1b", {Unmapped}, T + Minute + KeyDecoder::EscTimeoutMs},
        {Tick,
         T + Minute + KeyDecoder::EscTimeoutMs - 1,
         "",
         {},
         T + Minute + KeyDecoder::EscTimeoutMs},
        {Tick, T + Minute + KeyDecoder::EscTimeoutMs, "", {Esc}, std::nullopt}}},
      {"a started character broken by an Esc sequence",
       {{Feed, T, "\xe2\x96", {}, std::nullopt},
        {Feed, T + Minute, "\x1b[A", {Unmapped, Unmapped, K(KeyKind::Up)}, std::nullopt}}},
      {"a started character broken by a byte that is not a continuation",
       {{Feed, T, "\xe2\x96", {}, std::nullopt},
        {Feed, T + Minute, "x", {Unmapped, Unmapped, CharKey('x')}, std::nullopt}}},
      {"the breaking byte starts the next character, which waits in turn",
       {{Feed, T, "\xc3", {}, std::nullopt},
        {Feed, T + Minute, "\xc3", {Unmapped}, std::nullopt},
        {Feed, T + 2 * Minute, "\xa9", {CharKey(130)}, std::nullopt}}},
      {"an invalid byte breaks it and is one key of its own",
       {{Feed, T, "\xc3", {}, std::nullopt},
        {Feed, T + Minute, "\xff", {Unmapped, Unmapped}, std::nullopt}}},
      {"a second byte outside its lead's range breaks it",
       {{Feed, T, "\xe0", {}, std::nullopt},
        {Feed, T + Minute, "\x80", {Unmapped, Unmapped}, std::nullopt}}},
      {"Alt with a character split after its first byte",
       {{Feed, T, "\x1b\xc3", {}, std::nullopt},
        {Tick, T + Minute, "", {}, std::nullopt},
        {Feed, T + Minute, "\xa9", {K(KeyKind::Alt, 130)}, std::nullopt}}},
      {"a lone Esc times out before a late character's first byte",
       {{Feed, T, "\x1b", {}, T + KeyDecoder::EscTimeoutMs},
        {Feed, T + 60, "\xc3", {Esc}, std::nullopt},
        {Feed, T + Minute, "\xa9", {CharKey(130)}, std::nullopt}}},
      {"the end of the input breaks a started character",
       {{Feed, T, "x\xe2\x96", {CharKey('x')}, std::nullopt},
        {Tick, T + Minute, "", {}, std::nullopt},
        {Flush, T + Minute, "", {Unmapped, Unmapped}, std::nullopt}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      // Steps are counted from 1 and times shown relative to T, to match the way the cases are
      // written.
      SCOPED_TRACE("step " + std::to_string(i + 1) + " at " + std::to_string(step.at - T));
      const std::vector<Key> keys = step.what == Feed   ? decoder.Feed(step.bytes, step.at)
                                    : step.what == Tick ? decoder.Tick(step.at)
                                                        : decoder.Flush();
      EXPECT_EQ(keys, step.keys);
      // Checked after every step: a started character must not ask for a wake-up, or a waiting
      // caller would wake for nothing.
      EXPECT_EQ(decoder.Deadline(), step.deadline);
    }
    // Each case has to end with its last character or sequence settled.
    EXPECT_FALSE(decoder.Pending());
  }
}

// Flush settles at once what a timeout would, and also a started character, which a timeout leaves
// alone. An introducer with nothing after it becomes Alt with its character, but once a parameter
// has followed, as in "\x1b\x1b[1;3", it is a broken sequence and gives no key at all.
TEST(KeyDecoderFlush, CompletesWhatIsPending) {
  const struct {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;
  } cases[] = {
      {"lone esc", "\x1b", {Esc}},
      {"esc esc", "\x1b\x1b", {Esc, Esc}},
      {"incomplete csi", "\x1b[1;5", {}},
      {"esc then an introducer alone", "\x1b\x1b[", {Esc, Alt('[')}},
      {"incomplete alt sequence", "\x1b\x1b[1;3", {}},
      {"truncated utf-8", "\xe2\x96", {Unmapped, Unmapped}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    // All bytes of a row must still be pending, so a row cannot begin with a complete key.
    EXPECT_TRUE(decoder.Feed(c.bytes, T).empty()) << c.name;
    EXPECT_EQ(decoder.Flush(), c.keys) << c.name;
    EXPECT_FALSE(decoder.Pending()) << c.name;
  }
}

// A sequence longer than any key's is swallowed up to its end, however it is split, and what
// follows it is decoded as usual.
TEST(KeyDecoderLimits, OverlongSequencesAreSwallowedWhole) {
  // Far more digits than any key's number has, and a string body far longer still, so a decoder
  // that gave up at some length would let the rest through as typed characters.
  const std::string digits(10'000, '1');
  const std::string text(100'000, 't');
  // The "$" row rests on a double role: straight after a plain number it ends the sequence, as in
  // "\x1b[7$" for Shift-Home, so the x behind it is text. After other parameters, as in
  // "\x1b[?1;2$y", it is an intermediate byte and the y is the end.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;
  } cases[] = {
      {"csi with 10,000 parameter bytes", "\x1b[" + digits + "Ax", {CharKey('x')}},
      {"csi with parameters and intermediates", "\x1b[" + digits + ";2 qx", {CharKey('x')}},
      {"csi of a plain number ended by rxvt's $", "\x1b[" + digits + "$x", {CharKey('x')}},
      {"csi broken by a control byte", "\x1b[" + digits + "\r", {CharKey(13)}},
      {"alt with a long csi", "\x1b\x1b[" + digits + "Bx", {CharKey('x')}},
      {"ss3 with long parameters", "\x1bO" + digits + "Px", {CharKey('x')}},
      {"osc of 100 KB ended by BEL", "\x1b]" + text + "\ay", {CharKey('y')}},
      {"osc of 100 KB ended by ST", "\x1b]" + text + "\x1b\\y", {CharKey('y')}},
      {"dcs of 100 KB ended by ST", "\x1bP" + text + "\x1b\\y", {CharKey('y')}},
      {"long string cut short by a sequence", "\x1b]" + text + "\x1b[A", {K(KeyKind::Up)}},
  };
  // Pieces of 1 byte cut at every place, 7 and 4096 cut at places unrelated to the sequence, and
  // the full length makes no cut.
  for (const auto& c : cases) {
    for (const std::size_t chunk :
         {std::size_t{1}, std::size_t{7}, std::size_t{4096}, c.bytes.size()}) {
      SCOPED_TRACE(std::string(c.name) + ", fed in chunks of " + std::to_string(chunk));
      KeyDecoder decoder;
      std::vector<Key> keys;
      for (std::size_t at = 0; at < c.bytes.size(); at += chunk) {
        // All pieces arrive at T, so no timeout can help to end the sequence. For the last piece
        // substr returns what is left.
        for (const Key& k : decoder.Feed(c.bytes.substr(at, chunk), T)) keys.push_back(k);
      }
      // No Tick or Flush was called: the end must have been found in the bytes themselves.
      EXPECT_FALSE(decoder.Pending());
      EXPECT_EQ(keys, c.keys);
    }
  }
}

TEST(KeyDecoderLimits, AnOverlongSequenceThatStopsEndsAtTheTimeout) {
  // One introducer for a sequence with parameters and one for a string, as they end in different
  // ways.
  for (const std::string introducer : {"\x1b[", "\x1b]"}) {
    SCOPED_TRACE(testing::PrintToString(introducer));
    KeyDecoder decoder;
    EXPECT_TRUE(decoder.Feed(introducer + std::string(5000, '5'), T).empty());
    // Even after 5000 bytes the decoder must still know that it is inside a sequence.
    EXPECT_TRUE(decoder.Pending());
    EXPECT_TRUE(decoder.Tick(T + KeyDecoder::EscTimeoutMs).empty());
    EXPECT_FALSE(decoder.Pending());
    // Without the timeout, "a" would have been the final byte of the first sequence and both
    // letters text of the second, so this shows that the decoder really left it.
    EXPECT_EQ(decoder.Feed("ab", T + 60), (std::vector<Key>{CharKey('a'), CharKey('b')}));
  }
}

}  // namespace
}  // namespace terminal
