// Random typed lines into the item parsers: never a crash, an accepted number is finite, and an
// accepted text is made of the line's own characters.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bankedit/console/input_items.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  // A typed line holds at most 255 characters; longer input is cut like the line entry would.
  const std::string_view line(reinterpret_cast<const char*>(data), size < 255 ? size : 255);

  const bankedit::NumberItem number = bankedit::ParseNumberItem(line);
  if (number.error == bankedit::ItemError::None && !std::isfinite(number.value)) {
    std::fprintf(stderr, "accepted number is not finite: %f\n", static_cast<double>(number.value));
    std::abort();
  }

  if (const auto text = bankedit::ParseTextItem(line)) {
    if (text->size() > line.size() || line.find(*text) == std::string_view::npos) {
      std::fprintf(stderr, "text item is not a part of the line\n");
      std::abort();
    }
  }
  return 0;
}
