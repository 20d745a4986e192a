#include "common/options.h"

namespace common {
namespace {

const OptionSpec* FindLong(std::span<const OptionSpec> specs, std::string_view name) {
  for (const OptionSpec& spec : specs) {
    if (spec.long_name == name) return &spec;
  }
  return nullptr;
}

const OptionSpec* FindShort(std::span<const OptionSpec> specs, char name) {
  for (const OptionSpec& spec : specs) {
    if (spec.short_name != 0 && spec.short_name == name) return &spec;
  }
  return nullptr;
}

}  // namespace

ParsedOptions ParseOptions(int argc, const char* const* argv, std::span<const OptionSpec> specs) {
  ParsedOptions parsed;
  const auto fail = [&parsed](std::string error) {
    parsed.error = std::move(error);
    return parsed;
  };
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (options_ended || word.size() < 2 || word[0] != '-') {
      return fail("extra operand '" + std::string(word) + "'");
    }
    if (word == "--") {
      options_ended = true;
      continue;
    }
    if (word.starts_with("--")) {
      const std::size_t equals = word.find('=');
      const std::string_view name =
          word.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
      const OptionSpec* spec = FindLong(specs, name);
      const std::string spelled = "--" + std::string(name);
      if (spec == nullptr) return fail("unrecognized option '" + std::string(word) + "'");
      if (!spec->takes_value) {
        if (equals != std::string_view::npos) {
          return fail("option '" + spelled + "' doesn't allow an argument");
        }
        parsed.options.push_back({spec->id, {}, spelled});
        continue;
      }
      if (equals != std::string_view::npos) {
        parsed.options.push_back({spec->id, std::string(word.substr(equals + 1)), spelled});
      } else if (i + 1 < argc) {
        parsed.options.push_back({spec->id, argv[++i], spelled});
      } else {
        return fail("option '" + spelled + "' requires an argument");
      }
      continue;
    }
    for (std::size_t at = 1; at < word.size(); ++at) {
      const OptionSpec* spec = FindShort(specs, word[at]);
      const std::string spelled = "-" + std::string(1, word[at]);
      if (spec == nullptr) return fail("invalid option -- '" + std::string(1, word[at]) + "'");
      if (!spec->takes_value) {
        parsed.options.push_back({spec->id, {}, spelled});
        continue;
      }
      if (at + 1 < word.size()) {
        parsed.options.push_back({spec->id, std::string(word.substr(at + 1)), spelled});
      } else if (i + 1 < argc) {
        parsed.options.push_back({spec->id, argv[++i], spelled});
      } else {
        return fail("option requires an argument -- '" + std::string(1, word[at]) + "'");
      }
      break;
    }
  }
  return parsed;
}

std::string UsageError(std::string_view program, std::string_view error) {
  return std::string(program) + ": " + std::string(error) + "\nTry '" + std::string(program) +
         " --help' for more information.\n";
}

}  // namespace common
