#pragma once
// The factory's database of unit records (PostgreSQL, through libpq). A
// record's id is its key: sending one again changes nothing, except that the
// end of a unit replaces the line of its start.

#include "records/RecordUrl.h"
#include "records/UnitRecord.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace records {

struct PushCount {
    int added = 0;     // units the database did not have
    int completed = 0; // units it had as started, now with their end
    int known = 0;     // units it had already
};

class RecordDatabase {
public:
    // Connects and creates the table, indexes and views when missing.
    // Throws std::runtime_error with libpq's reason (never the password).
    explicit RecordDatabase(const std::string& url);
    ~RecordDatabase();
    RecordDatabase(const RecordDatabase&) = delete;
    RecordDatabase& operator=(const RecordDatabase&) = delete;

    // All or nothing, in one transaction; throws as above.
    PushCount push(const std::vector<UnitRecord>& units);
    // The records as a journal has them (times in UTC): those started at
    // sinceSeconds or later, of one unit serial when given; throws as above.
    // Only the columns a report counts with are read unless whole is set
    // (the others read empty).
    std::vector<UnitRecord> load(std::optional<double> sinceSeconds, const std::string& serial = {},
                                 bool whole = true);

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};

// The schema that ships with the program: the table units, its indexes and
// the report views.
const char* recordSchema();

} // namespace records
