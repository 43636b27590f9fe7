#pragma once
// A unit's record as the database keeps it: one row of the table units,
// read from a line of a bench's journal.

#include <optional>
#include <string>
#include <vector>

namespace records {

// The columns of units in order; a value of each, or none for NULL.
struct RecordColumn {
    const char* column; // in the database
    const char* field;  // in the journal's line
    const char* type;   // SQL type
};
const std::vector<RecordColumn>& recordColumns();

struct UnitRecord {
    std::string id;
    std::string result; // "started" for a unit that has no end yet
    std::vector<std::optional<std::string>> values; // as recordColumns()

    // The value of a column; empty for NULL.
    std::string text(const std::string& column) const;
};

} // namespace records
