#include "bankedit/line_entry.h"

#include <algorithm>

namespace bankedit {

bool LineEntry::Type(std::string_view chars, Change& change) {
  if (std::max(text_.size(), position_ + chars.size()) > kMaxLength) return false;
  change = {position_, text_.size()};
  text_.replace(position_, std::min(chars.size(), text_.size() - position_), chars);
  position_ += chars.size();
  return true;
}

bool LineEntry::Backspace(Change& change) {
  if (text_.empty()) return false;
  if (position_ > 0) --position_;
  change = {position_, text_.size()};
  text_.erase(position_, 1);
  return true;
}

}  // namespace bankedit
