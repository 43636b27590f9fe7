/*
 * Finds the widest cell of each column over all rows, then pads each cell to that width and joins
 * cells with two spaces.
 */
#include "common/AlignedTable.h"

#include <algorithm>

std::string alignedTable(const std::vector<std::vector<std::string>>& cells, std::size_t rightFrom)
{
    std::vector<std::size_t> width;
    for (const auto& row : cells) {
        width.resize(std::max(width.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i)
            width[i] = std::max(width[i], row[i].size());
    }
    std::string table;
    for (const auto& row : cells) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::string pad(width[i] - row[i].size(), ' ');
            line += i >= rightFrom ? pad + row[i] : row[i] + pad;
            if (i + 1 < row.size())
                line += "  ";
        }
        // This strips padding left by a short last cell; a line of only spaces becomes empty,
        // since npos + 1 is 0.
        line.erase(line.find_last_not_of(' ') + 1);
        table += line + "\n";
    }
    return table;
}
