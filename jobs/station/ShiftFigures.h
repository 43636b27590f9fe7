#pragma once
// A shift's figures at a station: the units of every run since the operator
// last reset them, per port and in all, and per ten minutes for the chart.
// Start and Stop do not reset them.

#include "jobs/station/StationReport.h"

#include <optional>
#include <string>
#include <vector>

class ShiftFigures {
public:
    struct Slot {
        int passed = 0;
        int failed = 0;
    };
    static constexpr double SlotSeconds = 600;

    // now: the shift begins (seconds on a steady clock).
    explicit ShiftFigures(double now = 0);

    // A run starts or ends: the rate counts the time the station ran.
    void runStarted(double now);
    void runEnded(double now);
    void unitEnded(double now, const std::string& port, const StationRow& row);
    // Everything back to 0, from now.
    void reset(double now);

    int passed() const { return counts.passed(); }
    int failed() const { return counts.failed(); }
    std::optional<double> firstPassYield() const { return counts.firstPassYield(); }
    // Passed units per hour of running; 0 for less than a minute of it.
    double passedPerHour(double now) const;
    // The mean time of a unit; 0 before the first.
    double meanUnitSeconds() const;
    int resends() const { return resendCount; }
    // Per port, as given, in the order their first unit ended.
    const std::vector<StationCount>& ports() const { return counts.ports; }
    // Passed and failed units per ten minutes since the shift began, up to now.
    std::vector<Slot> perTenMinutes(double now) const;
    double began() const { return start; }

private:
    double runningSeconds(double now) const;

    double start = 0;
    double ranBefore = 0; // seconds of runs that ended
    std::optional<double> runSince;
    double unitSeconds = 0;
    int resendCount = 0;
    StationSummary counts;
    std::vector<Slot> perSlot;
};
