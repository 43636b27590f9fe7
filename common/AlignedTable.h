#pragma once
// Rows of cells as text: each column as wide as its widest cell and two
// spaces from the next.

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

// Columns from rightFrom on (figures) are aligned to the right; an empty
// last cell leaves no spaces at the end of its line.
std::string alignedTable(const std::vector<std::vector<std::string>>& cells,
                         std::size_t rightFrom = std::numeric_limits<std::size_t>::max());
