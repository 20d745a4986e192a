#include "terminal/key_decoder.h"

#include <cstddef>

#include "common/cp437.h"
#include "common/utf8.h"

// Choices the decoder makes where terminals leave room:
// - NUL (Ctrl-Space, Ctrl-2) is Char 0, like the other Ctrl keys.
// - ESC ESC is Alt with an extended key only when the rest is a key's whole sequence (rxvt's
//   Alt-arrows, ESC ESC [ A); otherwise the first ESC is the Esc key and the rest is decoded on
//   its own, so an Esc the user pressed is never lost (ESC ESC O at the timeout: Esc, Alt-O).
//   A whole sequence that is not a key stays one swallowed sequence, with or without the ESC.
// - ESC followed by any other character is that character with Alt: Key{Alt, code}; a
//   character CP437 cannot hold (or a broken byte) after ESC is one Unmapped key.
// - An introducer with nothing after it when the time runs out (ESC [, ESC O, ESC P, ESC X,
//   ESC ], ESC ^, ESC _) was Alt with that character, since replies never stop there; a bare
//   ESC [ [ is swallowed.
// - DEL (0x7F) is the Backspace key; the glyph of code 127 typed as text is Char 127.
// - A sequence longer than any key's is skipped to its final byte or string terminator,
//   keeping only what kind of sequence it is, so its tail never turns into typed text.
// - rxvt marks modifiers by the final byte: ^ Ctrl, $ Shift, @ Ctrl+Shift. "$" is taken as
//   a final byte only after a plain number, so other sequences that use it as an
//   intermediate byte stay whole and are swallowed.
// - Bytes of broken UTF-8 are one Unmapped key each. A character that is only begun waits for
//   its next byte without a timeout (a slow link may split it anywhere); the byte that breaks
//   it, or the end of the input, makes its first byte an Unmapped key. After an Esc that had a
//   character's first byte within the timeout, the character is waited for the same way.

namespace terminal {
namespace {

constexpr char Esc = '\x1b';
// More than this pending at once is not a key's sequence: the rest of it is skipped.
constexpr std::size_t MaxPending = 4096;

// One step of decoding from the start of the pending bytes.
struct Step {
  bool complete = false;   // false: more bytes are needed to decide
  std::size_t length = 0;  // bytes consumed when complete
  std::optional<Key> key;  // none: the bytes are swallowed
};

Step NeedMore() {
  return Step{};
}
Step Done(std::size_t length, std::optional<Key> key = std::nullopt) {
  return Step{true, length, key};
}

unsigned char At(std::string_view s, std::size_t i) {
  return static_cast<unsigned char>(s[i]);
}

bool IsParam(unsigned char b) {
  return b >= 0x30 && b <= 0x3F;
}
bool IsIntermediate(unsigned char b) {
  return b >= 0x20 && b <= 0x2F;
}
bool IsFinal(unsigned char b) {
  return b >= 0x40 && b <= 0x7E;
}

Key Modified(KeyKind kind, int modifier, std::uint8_t code = 0) {
  Key key{kind, code};
  const int bits = modifier > 1 ? modifier - 1 : 0;
  key.shift = (bits & 1) != 0;
  key.alt = (bits & 2) != 0;
  key.ctrl = (bits & 4) != 0;
  return key;
}

// Splits "n;m" into numbers; an empty field is 0. False for anything else (private markers,
// sub-parameters), which no key sends.
bool ParseParams(std::string_view text, std::vector<int>& out) {
  out.clear();
  if (text.empty()) return true;
  int value = 0;
  for (char c : text) {
    if (c == ';') {
      out.push_back(value);
      value = 0;
    } else if (c >= '0' && c <= '9') {
      if (value > 9999) return false;
      value = value * 10 + (c - '0');
    } else {
      return false;
    }
  }
  out.push_back(value);
  return true;
}

// The key of CSI n ~ (and of rxvt's n ^, n $, n @).
std::optional<Key> TildeKey(int n, int modifier) {
  switch (n) {
    case 1:
    case 7:
      return Modified(KeyKind::Home, modifier);
    case 4:
    case 8:
      return Modified(KeyKind::End, modifier);
    case 2:
      return Modified(KeyKind::Insert, modifier);
    case 3:
      return Modified(KeyKind::Delete, modifier);
    case 5:
      return Modified(KeyKind::PageUp, modifier);
    case 6:
      return Modified(KeyKind::PageDown, modifier);
    case 23:
      return Modified(KeyKind::Function, modifier, 11);
    case 24:
      return Modified(KeyKind::Function, modifier, 12);
    default:
      break;
  }
  if (n >= 11 && n <= 15) return Modified(KeyKind::Function, modifier, n - 10);  // F1-F5
  if (n >= 17 && n <= 21) return Modified(KeyKind::Function, modifier, n - 11);  // F6-F10
  return std::nullopt;
}

// Keys named by a letter alone, shared by CSI and SS3.
std::optional<Key> LetterKey(unsigned char final, int modifier) {
  switch (final) {
    case 'A':
      return Modified(KeyKind::Up, modifier);
    case 'B':
      return Modified(KeyKind::Down, modifier);
    case 'C':
      return Modified(KeyKind::Right, modifier);
    case 'D':
      return Modified(KeyKind::Left, modifier);
    case 'H':
      return Modified(KeyKind::Home, modifier);
    case 'F':
      return Modified(KeyKind::End, modifier);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return Modified(KeyKind::Function, modifier, final - 'P' + 1);
    default:
      return std::nullopt;
  }
}

// The modifier of a letter key's parameters: none, "1;m" (or ";m"), and for SS3 a lone "m".
std::optional<int> LetterModifier(const std::vector<int>& params, bool lone_modifier) {
  if (params.empty()) return 1;
  if (params.size() == 1) {
    if (lone_modifier) return params[0];
    if (params[0] <= 1) return 1;
    return std::nullopt;
  }
  if (params.size() == 2 && params[0] <= 1) return params[1];
  return std::nullopt;
}

std::optional<Key> CsiKey(std::string_view params_text, unsigned char final) {
  std::vector<int> params;
  if (!ParseParams(params_text, params)) return std::nullopt;
  const int first = params.empty() ? 0 : params[0];
  switch (final) {
    case '~':
      if (params.empty() || params.size() > 2) return std::nullopt;
      return TildeKey(first, params.size() == 2 ? params[1] : 1);
    case '^':  // rxvt: Ctrl
    case '$':  // rxvt: Shift
    case '@':  // rxvt: Ctrl+Shift
      if (params.size() != 1) return std::nullopt;
      return TildeKey(first, final == '^' ? 5 : final == '$' ? 2 : 6);
    case 'Z':
      if (!params.empty()) return std::nullopt;
      return Key{KeyKind::ShiftTab};
    case 'a':  // rxvt: Shift with the arrows
    case 'b':
    case 'c':
    case 'd':
      if (!params.empty()) return std::nullopt;
      return LetterKey(static_cast<unsigned char>(final - 'a' + 'A'), 2);
    default: {
      const std::optional<int> modifier = LetterModifier(params, false);
      if (!modifier) return std::nullopt;
      return LetterKey(final, *modifier);
    }
  }
}

std::optional<Key> Ss3Key(std::string_view params_text, unsigned char final) {
  std::vector<int> params;
  if (!ParseParams(params_text, params)) return std::nullopt;
  const std::optional<int> modifier = LetterModifier(params, true);
  if (!modifier) return std::nullopt;
  if (final >= 'a' && final <= 'd') {  // rxvt: Ctrl with the arrows
    if (!params.empty()) return std::nullopt;
    return LetterKey(static_cast<unsigned char>(final - 'a' + 'A'), 5);
  }
  return LetterKey(final, *modifier);
}

// `s` follows ESC [.
Step ParseCsi(std::string_view s, bool at_end) {
  if (s.empty()) return at_end ? Done(0) : NeedMore();
  if (s[0] == '[') {  // Linux console F1-F5: ESC [ [ A-E
    if (s.size() < 2) return at_end ? Done(1) : NeedMore();
    const unsigned char b = At(s, 1);
    if (b >= 'A' && b <= 'E') return Done(2, Key{KeyKind::Function, std::uint8_t(b - 'A' + 1)});
    return (b >= 0x20 && b <= 0x7E) ? Done(2) : Done(1);
  }
  std::size_t i = 0;
  while (i < s.size() && IsParam(At(s, i))) ++i;
  const std::string_view params = s.substr(0, i);
  if (i < s.size() && s[i] == '$' && !params.empty() &&
      params.find_first_not_of("0123456789") == std::string_view::npos) {
    return Done(i + 1, CsiKey(params, '$'));
  }
  bool intermediates = false;
  while (i < s.size() && IsIntermediate(At(s, i))) {
    intermediates = true;
    ++i;
  }
  if (i == s.size()) return at_end ? Done(i) : NeedMore();
  const unsigned char final = At(s, i);
  // A control byte cannot be part of a key's sequence: the broken part is dropped and the byte
  // is read again on its own.
  if (!IsFinal(final)) return Done(i);
  if (final == 'M' && i == 0) {  // old-style mouse report: three raw bytes follow
    // Each of them is 32 or more: a control byte ends the report and is read as the key it is.
    for (std::size_t j = 1; j < s.size() && j < 4; ++j) {
      if (At(s, j) < 0x20) return Done(j);
    }
    if (s.size() < 4) return at_end ? Done(s.size()) : NeedMore();
    return Done(4);
  }
  if (intermediates) return Done(i + 1);
  return Done(i + 1, CsiKey(params, final));
}

// `s` follows ESC O.
Step ParseSs3(std::string_view s, bool at_end) {
  std::size_t i = 0;
  while (i < s.size() && IsParam(At(s, i))) ++i;
  if (i == s.size()) return at_end ? Done(i) : NeedMore();
  const unsigned char final = At(s, i);
  if (!IsFinal(final)) return Done(i);
  return Done(i + 1, Ss3Key(s.substr(0, i), final));
}

// `s` follows the introducer of a string (OSC, DCS, SOS, PM, APC); it ends with BEL or ST.
Step ParseString(std::string_view s, bool at_end) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\a') return Done(i + 1);
    if (s[i] == Esc) {
      if (i + 1 == s.size()) break;
      // ESC \ is the terminator; any other ESC cuts the string short and starts anew.
      return Done(s[i + 1] == '\\' ? i + 2 : i);
    }
  }
  return at_end ? Done(s.size()) : NeedMore();
}

// One character of UTF-8 text (or one broken byte).
Step ParseText(std::string_view s, bool at_end) {
  if (At(s, 0) == 0x7F) return Done(1, Key{KeyKind::Backspace});
  common::Utf8Decoder decoder;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const common::Utf8Decoder::Step step = decoder.Feed(At(s, i));
    if (step.status == common::Utf8Decoder::Status::Complete) {
      const std::optional<std::uint8_t> code = common::UnicodeToCp437(step.ch);
      return Done(i + 1, code ? CharKey(*code) : Key{KeyKind::Unmapped});
    }
    // A broken character is one Unmapped key for its first byte; the bytes after that are read
    // again on their own.
    if (step.status == common::Utf8Decoder::Status::Invalid) {
      return Done(1, Key{KeyKind::Unmapped});
    }
  }
  return at_end ? Done(1, Key{KeyKind::Unmapped}) : NeedMore();
}

Step AddPrefix(Step step, std::size_t prefix) {
  if (step.complete) step.length += prefix;
  return step;
}

// `s` starts with ESC.
Step ParseEscape(std::string_view s, bool at_end) {
  const Key esc = CharKey(27);
  if (s.size() == 1) return at_end ? Done(1, esc) : NeedMore();
  const char next = s[1];
  const std::string_view rest = s.substr(2);
  switch (next) {
    case '[':
      if (rest.empty() && at_end) return Done(2, Key{KeyKind::Alt, '['});
      return AddPrefix(ParseCsi(rest, at_end), 2);
    case 'O':
      if (rest.empty() && at_end) return Done(2, Key{KeyKind::Alt, 'O'});
      return AddPrefix(ParseSs3(rest, at_end), 2);
    case ']':
    case 'P':
    case 'X':
    case '^':
    case '_':
      if (rest.empty() && at_end) return Done(2, Key{KeyKind::Alt, std::uint8_t(next)});
      return AddPrefix(ParseString(rest, at_end), 2);
    case Esc: {
      if (rest.empty()) return at_end ? Done(1, esc) : NeedMore();
      if (rest[0] != '[' && rest[0] != 'O') return Done(1, esc);
      Step step = ParseEscape(s.substr(1), at_end);
      // An introducer that timed out alone (Alt-[, Alt-O) was typed after an Esc of its own.
      if (!step.complete || (step.key && step.key->kind == KeyKind::Alt)) {
        return step.complete ? Done(1, esc) : step;
      }
      if (step.key) step.key->alt = true;
      return AddPrefix(step, 1);
    }
    default: {
      Step step = AddPrefix(ParseText(s.substr(1), at_end), 1);
      if (step.key) {
        if (step.key->kind == KeyKind::Char) {
          step.key->kind = KeyKind::Alt;
        } else {
          step.key->alt = true;
        }
      }
      return step;
    }
  }
}

Step ParseOne(std::string_view s, bool at_end) {
  return s[0] == Esc ? ParseEscape(s, at_end) : ParseText(s, at_end);
}

}  // namespace

void KeyDecoder::Decode(std::vector<Key>& out, bool at_end, bool continuing, std::int64_t now_ms) {
  const std::string_view bytes = pending_;
  std::size_t pos = skipping_ != Skipping::None ? Skip(bytes, at_end) : 0;
  while (skipping_ == Skipping::None && pos < bytes.size()) {
    const Step step = ParseOne(bytes.substr(pos), at_end);
    if (!step.complete) break;
    if (step.key) out.push_back(*step.key);
    pos += step.length;
  }
  // What is left waits; its time counts from its first byte (for a skipped sequence, from the
  // last bytes that went on with it).
  if (pos > 0 || !continuing) pending_since_ms_ = now_ms;
  pending_.erase(0, pos);
  if (skipping_ == Skipping::None && pending_.size() > MaxPending) StartSkipping();
}

void KeyDecoder::StartSkipping() {
  std::string_view s = pending_;
  if (s.size() > 2 && s[1] == Esc) s.remove_prefix(1);  // ESC ESC: Alt with a sequence
  // Only an incomplete sequence can grow this long (text waits for at most three bytes).
  if (s.size() < 2 || s[0] != Esc) {
    pending_.clear();
    return;
  }
  skipping_ = s[1] == '['   ? Skipping::CsiParams
              : s[1] == 'O' ? Skipping::Ss3Params
                            : Skipping::String;
  skip_plain_number_ = true;
  const std::string_view body = s.substr(2);
  pending_.erase(0, pending_.size() - body.size() + Skip(body, false));
}

std::size_t KeyDecoder::Skip(std::string_view s, bool at_end) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char b = At(s, i);
    switch (skipping_) {
      case Skipping::CsiParams:
        if (IsParam(b)) {
          skip_plain_number_ = skip_plain_number_ && b >= '0' && b <= '9';
          continue;
        }
        if (b == '$' && skip_plain_number_) {
          skipping_ = Skipping::None;
          return i + 1;
        }
        skipping_ = Skipping::CsiIntermediates;
        [[fallthrough]];
      case Skipping::CsiIntermediates:
        if (IsIntermediate(b)) continue;
        skipping_ = Skipping::None;
        return IsFinal(b) ? i + 1 : i;  // a control byte is read again on its own
      case Skipping::Ss3Params:
        if (IsParam(b)) continue;
        skipping_ = Skipping::None;
        return IsFinal(b) ? i + 1 : i;
      case Skipping::String:
        if (b == '\a') {
          skipping_ = Skipping::None;
          return i + 1;
        }
        if (b != Esc) continue;
        if (i + 1 == s.size() && !at_end) return i;
        // ESC \ terminates the string; any other ESC cuts it short and starts anew.
        skipping_ = Skipping::None;
        return i + 1 == s.size() ? s.size() : s[i + 1] == '\\' ? i + 2 : i;
      case Skipping::None:
        return i;
    }
  }
  if (at_end) skipping_ = Skipping::None;
  return s.size();
}

std::vector<Key> KeyDecoder::Feed(std::string_view bytes, std::int64_t now_ms) {
  std::vector<Key> out = Tick(now_ms);
  const bool continuing = !pending_.empty();
  pending_.append(bytes);
  Decode(out, false, continuing, now_ms);
  return out;
}

std::vector<Key> KeyDecoder::Tick(std::int64_t now_ms) {
  const std::optional<std::int64_t> deadline = Deadline();
  if (!deadline || now_ms < *deadline) return {};
  return Flush();
}

std::vector<Key> KeyDecoder::Flush() {
  std::vector<Key> out;
  Decode(out, true, true, pending_since_ms_);
  return out;
}

bool KeyDecoder::AwaitsCharacter() const {
  if (skipping_ != Skipping::None) return false;
  std::string_view s = pending_;
  if (s.size() > 1 && s[0] == Esc) s.remove_prefix(1);
  if (s.empty()) return false;
  common::Utf8Decoder decoder;
  for (const char byte : s) {
    if (decoder.Feed(static_cast<std::uint8_t>(byte)).status !=
        common::Utf8Decoder::Status::Incomplete) {
      return false;
    }
  }
  return true;
}

std::optional<std::int64_t> KeyDecoder::Deadline() const {
  if (!Pending() || AwaitsCharacter()) return std::nullopt;
  return pending_since_ms_ + EscTimeoutMs;
}

}  // namespace terminal
