#include "common/options.h"

#include <cstdio>

namespace common {
namespace {

const KnownOption* FindLong(std::span<const KnownOption> known, std::string_view name) {
  for (const KnownOption& match : known) {
    if (match.long_name == name) return &match;
  }
  return nullptr;
}

const KnownOption* FindShort(std::span<const KnownOption> known, char name) {
  for (const KnownOption& match : known) {
    if (match.short_name != 0 && match.short_name == name) return &match;
  }
  return nullptr;
}

}  // namespace

ParsedOptions ParseOptions(int argc, const char* const* argv, std::span<const KnownOption> known) {
  ParsedOptions parsed;
  const auto fail = [&parsed](std::string error) {
    parsed.error = std::move(error);
    return parsed;
  };
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (options_ended || word.size() < 2 || word[0] != '-') {
      return fail("extra operand '" + ShownArgument(word) + "'");
    }
    if (word == "--") {
      options_ended = true;
      continue;
    }
    if (word.starts_with("--")) {
      const std::size_t equals = word.find('=');
      const std::string_view name =
          word.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
      const KnownOption* match = FindLong(known, name);
      const std::string spelled = "--" + std::string(name);
      if (match == nullptr) return fail("unrecognized option '" + ShownArgument(word) + "'");
      if (!match->takes_value) {
        if (equals != std::string_view::npos) {
          return fail("option '" + spelled + "' doesn't allow an argument");
        }
        parsed.options.push_back({match->id, {}, spelled});
        continue;
      }
      if (equals != std::string_view::npos) {
        parsed.options.push_back({match->id, std::string(word.substr(equals + 1)), spelled});
      } else if (i + 1 < argc) {
        parsed.options.push_back({match->id, argv[++i], spelled});
      } else {
        return fail("option '" + spelled + "' requires an argument");
      }
      continue;
    }
    for (std::size_t at = 1; at < word.size(); ++at) {
      const KnownOption* match = FindShort(known, word[at]);
      const std::string spelled = "-" + std::string(1, word[at]);
      if (match == nullptr) {
        return fail("invalid option -- '" + ShownArgument(word.substr(at, 1)) + "'");
      }
      if (!match->takes_value) {
        parsed.options.push_back({match->id, {}, spelled});
        continue;
      }
      if (at + 1 < word.size()) {
        parsed.options.push_back({match->id, std::string(word.substr(at + 1)), spelled});
      } else if (i + 1 < argc) {
        parsed.options.push_back({match->id, argv[++i], spelled});
      } else {
        return fail("option requires an argument -- '" + std::string(1, word[at]) + "'");
      }
      break;
    }
  }
  return parsed;
}

std::string ShownArgument(std::string_view word) {
  std::string shown;
  for (const char c : word) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string UsageError(std::string_view program, std::string_view error) {
  return std::string(program) + ": " + std::string(error) + "\nTry '" + std::string(program) +
         " --help' for more information.\n";
}

}  // namespace common
