#include "common/utf8.h"

namespace common {

Utf8Decoder::Step Utf8Decoder::Feed(std::uint8_t byte) {
  if (needed_ == 0) {
    if (byte < 0x80) return {Status::Complete, byte};
    low_ = 0x80;
    high_ = 0xBF;
    if (byte >= 0xC2 && byte <= 0xDF) {
      needed_ = 1;
      ch_ = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      needed_ = 2;
      ch_ = byte & 0x0F;
      if (byte == 0xE0) low_ = 0xA0;   // below: an overlong form
      if (byte == 0xED) high_ = 0x9F;  // above: a surrogate
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      needed_ = 3;
      ch_ = byte & 0x07;
      if (byte == 0xF0) low_ = 0x90;   // below: an overlong form
      if (byte == 0xF4) high_ = 0x8F;  // above: past U+10FFFF
    } else {
      return {Status::Invalid};
    }
    return {Status::Incomplete};
  }
  if (byte < low_ || byte > high_) {
    needed_ = 0;
    return {Status::Invalid};
  }
  ch_ = (ch_ << 6) | (byte & 0x3F);
  low_ = 0x80;
  high_ = 0xBF;
  if (--needed_ > 0) return {Status::Incomplete};
  return {Status::Complete, ch_};
}

Utf8Text DecodeUtf8(std::string_view text) {
  Utf8Text out;
  Utf8Decoder decoder;
  for (const char byte : text) {
    const Utf8Decoder::Step step = decoder.Feed(static_cast<std::uint8_t>(byte));
    if (step.status == Utf8Decoder::Status::Invalid) {
      out.valid = false;
      return out;
    }
    if (step.status == Utf8Decoder::Status::Complete) out.chars += step.ch;
  }
  out.valid = !decoder.Started();
  return out;
}

std::size_t Utf8Length(char32_t ch) {
  return ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
}

void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

}  // namespace common
