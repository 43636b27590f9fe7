#pragma once
// The end of a run with several ports or several units: one row per job,
// the counts per port, and the status of the whole run.

#include "jobs/JobEvents.h"

#include <optional>
#include <string>
#include <vector>

struct StationRow {
    std::string port; // as given
    std::string device;
    JobEnd end = JobEnd::Done;
    int recordsSent = 0;
    int records = 0;
    std::string unitChecksum;
    double seconds = 0;
    // What a check found; empty for other jobs.
    std::string softwareVersion;
    // Records sent again to this unit.
    int resends = 0;
    // The unit's own serial number, where one was given.
    std::string unitSerial;
};

// "mm:ss", rounded to the second.
std::string minutesAndSeconds(double seconds);

// checks: the rows are checks, with the unit's version in place of the
// records sent.
std::string stationTable(const std::vector<StationRow>& rows, bool checks = false);

// 130 when interrupted; 0 only when every job ended 0; 2 when every failure
// was a port or file error (no unit was let down by its firmware); else 1.
int stationStatus(const std::vector<int>& statuses);

// A unit passed when its job ended well; every other end of a unit's job is
// a failure.
bool unitPassed(JobEnd end);

struct StationCount {
    std::string port; // as given
    std::string device;
    int passed = 0;
    int failed = 0;
    // The port's device was not there at any time of the run.
    bool neverPresent = false;
};

// Units passed and failed, per port and in all, over the run's time.
struct StationSummary {
    std::vector<StationCount> ports;
    std::string start; // ISO 8601; empty where no clock told it
    std::string end;
    double seconds = 0;
    // Passed units the run was to make; 0: no lot.
    int lot = 0;

    int passed() const;
    int failed() const;
    // A run long enough for its rate to say something of the line.
    bool unitsPerHourKnown() const;
    // Passed units per hour; 0 for a run too short to tell.
    double unitsPerHour() const;
    // The same with one decimal, as the summary and the log write it; "-"
    // for a run too short to tell.
    std::string unitsPerHourText() const;
    // Passed units of all units, 0 to 1; none before the first unit.
    std::optional<double> firstPassYield() const;
    // As a percentage with one decimal, "-" before the first unit.
    std::string firstPassYieldText() const;
    // "37 of 500 left", "Lot of 500 complete"; empty without a lot.
    std::string lotText() const;
};

// The counts as a table, a line per port and one for the total.
std::string stationSummaryTable(const StationSummary& summary);

// Something the station's operator or engineer did, as one line of JSON for
// the job log (kind "station-event"): "shift reset", "unlocked", "unlock
// refused", "setup changed", with what it concerned.
std::string stationEventLogLine(const std::string& time, const std::string& event, const std::string& station,
                                const std::string& detail, const std::string& version);

// The summary as one line of JSON for the job log, with its line feed.
std::string stationSummaryLogLine(const StationSummary& summary, const std::string& version);
