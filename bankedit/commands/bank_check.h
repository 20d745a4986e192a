// What a caller of the game would trip over in a bank, found without changing it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bankedit {

// One line for each finding in `bank` (the file's bytes), without a line end, in this order: the
// file's length when it is not a whole number of records, then record by record (1 to 500, whole
// records only): a number field other than the record's position (empty slots too: the adder
// keeps it), and, for records that hold a question, each choice that is blank (blanks and zero
// bytes only), a correct answer other than A, B, C or D in either case, and a question text that
// an earlier record holds already. `name` starts every line.
std::vector<std::string> CheckBank(std::string_view bank, std::string_view name);

}  // namespace bankedit
