#pragma once
// The units of a bench's journal, one record per unit: the end line where
// there is one, else the line written when the unit was started.

#include "records/UnitRecord.h"

#include <string>
#include <vector>

namespace records {

struct JournalUnits {
    std::vector<UnitRecord> units; // in the order of their first line
    // Lines that are no unit's record: "LINE: why". The station's lines
    // (summaries and events) and blank lines are not counted.
    std::vector<std::string> refused;
};

// Throws std::runtime_error naming the file when it cannot be read.
JournalUnits readJournal(const std::string& path);
// The same from the journal's text.
JournalUnits readJournalText(const std::string& text);

} // namespace records
