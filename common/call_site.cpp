#include "common/call_site.h"

#include <cstdio>

namespace common {

std::uint16_t CallSiteFileNumber(std::string_view file_name,
                                 std::span<const std::string_view> numbered_files) {
  const auto slash = file_name.find_last_of('/');
  const std::string_view basename =
      slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  for (std::size_t i = 0; i < numbered_files.size(); ++i) {
    if (numbered_files[i] == basename) return static_cast<std::uint16_t>(i + 1);
  }
  std::uint32_t hash = 2166136261u;
  for (const char c : basename) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;
  }
  return static_cast<std::uint16_t>(((hash >> 16) ^ hash) | 0x8000u);
}

std::string FormatCallSite(const std::source_location& where,
                           std::span<const std::string_view> numbered_files) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X",
                static_cast<unsigned>(CallSiteFileNumber(where.file_name(), numbered_files)),
                static_cast<unsigned>(where.line() & 0xFFFFu));
  return text;
}

}  // namespace common
