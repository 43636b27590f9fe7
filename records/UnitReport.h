#pragma once
// What a quality engineer asks of the records: per station and port the
// units, passed, first-pass yield, passed units per hour, unit times and
// resends, the failures ranked by cause; and one unit's history. The same
// figures whether the records come from journals or from the database.

#include "records/UnitRecord.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace records {

struct ReportRow {
    std::string station;
    std::string port; // empty: every port of the station (or "All")
    int units = 0;     // records of units that ended
    int passed = 0;
    int firstTries = 0;   // units on their first try
    int passedFirst = 0;  // of those, passed
    double passedPerHour = 0;
    double meanSeconds = 0;
    double slowestSeconds = 0;
    int resends = 0;
};

struct Failure {
    std::string result;
    std::string message;
    int units = 0;
};

struct UnitReport {
    std::vector<ReportRow> rows; // by station and port, then "All"
    std::vector<Failure> failures; // most units first
};

// A unit passed when its firmware is verified, written, or was there already.
bool passedResult(const std::string& result);

// The unit serials of the units that passed, as a station refuses them a
// second time.
std::set<std::string> passedUnitSerials(const std::vector<UnitRecord>& units);
// Whether a serial number has a passed unit in the journal at path, as it
// is now; a journal not there yet has none. Throws as readJournal does.
std::function<bool(const std::string& serial)> passedSerialIn(const std::string& journal);

// Records that ended, started at sinceSeconds or later (all without).
UnitReport makeReport(const std::vector<UnitRecord>& units, std::optional<double> sinceSeconds = {});
std::string reportText(const UnitReport& report);
std::string reportJson(const UnitReport& report);

// Every record of the unit serial, oldest first, and what it holds now.
std::string unitHistoryText(const std::vector<UnitRecord>& units, const std::string& serial);

} // namespace records
