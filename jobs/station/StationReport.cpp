/*
 * Turns the results of a run over several ports or units into text: a table with one row per job,
 * a per-port summary table with rate, yield and lot progress, an exit status for the whole run,
 * and single JSON lines for the job log. StationSummary derives its rate and yield from the port
 * counts and the run's seconds. The summary table and the log line both read those methods, so the
 * two agree. Times are formatted by minutesAndSeconds, and JSON lines are finished by journalLine.
 */
#include "jobs/station/StationReport.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "common/AlignedTable.h"
#include "jobs/JobLog.h"

#include <algorithm>
#include <cstdio>

// Rounds half up: 59.5 gives 60, shown as "01:00". Zero, negative and NaN give "00:00". Minutes do
// not wrap into hours, so 3725 gives "62:05".
std::string minutesAndSeconds(double seconds)
{
    const long long whole = seconds > 0 ? static_cast<long long>(seconds + 0.5) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", whole / 60, whole % 60);
    return text;
}

namespace {

std::string oneDecimal(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// One line of the journal, with its line feed. Names as the system gave
// them: bytes that are no UTF-8 are replaced.
std::string journalLine(const nlohmann::ordered_json& line)
{
    // An indent of -1 gives compact one-line output; ensure_ascii false keeps UTF-8 as it is, and
    // the replace handler puts U+FFFD in place of invalid bytes instead of throwing.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

} // namespace

std::string stationTable(const std::vector<StationRow>& rows, bool checks)
{
    // The fourth column holds the unit's version for checks and "sent/total" records otherwise;
    // every row below pushes the same columns in the header's order, so the table stays aligned.
    std::vector<std::vector<std::string>> cells{
        {"Port", "Device", "Result", checks ? "Version" : "Records", "Unit checksum", "Time"}};
    if (!checks)
        cells[0].push_back("Resends");
    // The Serial column appears only when at least one row has a serial; rows without one show
    // "-".
    const bool serials = std::any_of(rows.begin(), rows.end(), [](const StationRow& r) { return !r.unitSerial.empty(); });
    if (serials)
        cells[0].push_back("Serial");
    for (const StationRow& r : rows) {
        const std::string done = checks ? (r.softwareVersion.empty() ? "-" : r.softwareVersion)
                                        : std::to_string(r.recordsSent) + "/" + std::to_string(r.records);
        cells.push_back({r.port, r.device, JobEndText(r.end), done, r.unitChecksum.empty() ? "-" : r.unitChecksum,
                         minutesAndSeconds(r.seconds)});
        if (!checks)
            cells.back().push_back(std::to_string(r.resends));
        if (serials)
            cells.back().push_back(r.unitSerial.empty() ? "-" : r.unitSerial);
    }
    return alignedTable(cells);
}

int stationStatus(const std::vector<int>& statuses)
{
    // Precedence: any 130 wins, even beside failures. {0,2,2} gives 2, {0,2,1} gives 1, and an
    // empty list gives 0.
    if (std::find(statuses.begin(), statuses.end(), 130) != statuses.end())
        return 130;
    if (std::all_of(statuses.begin(), statuses.end(), [](int s) { return s == 0; }))
        return 0;
    if (std::all_of(statuses.begin(), statuses.end(), [](int s) { return s == 0 || s == 2; }))
        return 2;
    return 1;
}

bool unitPassed(JobEnd end)
{
    // Verified, Done and Current count as passed; every other end is a failure.
    return end == JobEnd::Verified || end == JobEnd::Done || end == JobEnd::Current;
}

int StationSummary::passed() const
{
    int n = 0;
    for (const StationCount& p : ports)
        n += p.passed;
    return n;
}

int StationSummary::failed() const
{
    int n = 0;
    for (const StationCount& p : ports)
        n += p.failed;
    return n;
}

namespace {

// A rate taken over less than this says more about chance than the line.
constexpr double ShortestRateSeconds = 60;

} // namespace

bool StationSummary::unitsPerHourKnown() const
{
    // A run under 60 seconds gets no rate.
    return seconds >= ShortestRateSeconds;
}

double StationSummary::unitsPerHour() const
{
    // For example, 30 passed over 1800 seconds gives 60.0 per hour.
    return unitsPerHourKnown() ? passed() * 3600.0 / seconds : 0;
}

std::string StationSummary::unitsPerHourText() const
{
    return unitsPerHourKnown() ? oneDecimal(unitsPerHour()) : "-";
}

std::optional<double> StationSummary::firstPassYield() const
{
    // For example, 47 passed and 3 failed give 0.94, shown as "94.0 %"; with no units the result
    // is unset, so there is no division by zero.
    const int units = passed() + failed();
    if (units == 0)
        return std::nullopt;
    return static_cast<double>(passed()) / units;
}

std::string StationSummary::firstPassYieldText() const
{
    const auto yield = firstPassYield();
    return yield ? oneDecimal(*yield * 100) + " %" : "-";
}

std::string StationSummary::lotText() const
{
    // A lot of 0 or below means no lot. 463 passed of 500 gives "37 of 500 left", and reaching or
    // passing the lot says complete.
    if (lot <= 0)
        return {};
    if (passed() >= lot)
        return "Lot of " + std::to_string(lot) + " complete";
    return std::to_string(lot - passed()) + " of " + std::to_string(lot) + " left";
}

std::string stationSummaryTable(const StationSummary& summary)
{
    // The unnamed last column carries "never present" for a port whose device never showed.
    std::vector<std::vector<std::string>> cells{{"Port", "Device", "Passed", "Failed", ""}};
    for (const StationCount& p : summary.ports)
        cells.push_back({p.port, p.device, std::to_string(p.passed), std::to_string(p.failed),
                         p.neverPresent ? "never present" : ""});
    cells.push_back({"All", "", std::to_string(summary.passed()), std::to_string(summary.failed()), ""});
    // The lot line follows the rate line, and only when there is a lot.
    return alignedTable(cells) + "Passed units per hour: " + summary.unitsPerHourText() + " in " +
           minutesAndSeconds(summary.seconds) + ", first-pass yield: " + summary.firstPassYieldText() + "\n" +
           (summary.lot > 0 ? summary.lotText() + "\n" : std::string());
}

std::string stationEventLogLine(const std::string& time, const std::string& event, const std::string& station,
                                const std::string& detail, const std::string& version)
{
    nlohmann::ordered_json line;
    line["time"] = time;
    line["kind"] = "station-event";
    line["event"] = event;
    line["station"] = station;
    line["detail"] = detail;
    line["programVersion"] = version;
    return journalLine(line);
}

std::string stationSummaryLogLine(const StationSummary& summary, const std::string& version)
{
    // Rounds to steps of 1/places: places 10 keeps one decimal and 1e4 keeps four, so a yield of
    // 0.94117 is logged as 0.9412.
    const auto rounded = [](double value, double places) { return std::round(value * places) / places; };
    nlohmann::ordered_json line;
    line["start"] = summary.start;
    line["end"] = summary.end;
    line["kind"] = "station";
    line["ports"] = nlohmann::ordered_json::array();
    for (const StationCount& p : summary.ports) {
        nlohmann::ordered_json port = {{"port", p.port}, {"device", p.device}, {"passed", p.passed},
                                       {"failed", p.failed}};
        if (p.neverPresent)
            port["neverPresent"] = true;
        line["ports"].push_back(std::move(port));
    }
    line["passed"] = summary.passed();
    line["failed"] = summary.failed();
    // A run too short for a rate, or one with no units for a yield, logs null rather than 0.
    line["unitsPerHour"] = summary.unitsPerHourKnown() ? nlohmann::ordered_json(rounded(summary.unitsPerHour(), 10))
                                                       : nlohmann::ordered_json();
    const auto yield = summary.firstPassYield();
    line["firstPassYield"] = yield ? nlohmann::ordered_json(rounded(*yield, 1e4)) : nlohmann::ordered_json();
    if (summary.lot > 0) {
        line["lot"] = summary.lot;
        // Never negative: once the lot is exceeded, 0 are left.
        line["lotLeft"] = std::max(0, summary.lot - summary.passed());
    }
    line["durationSeconds"] = rounded(summary.seconds, 10);
    line["programVersion"] = version;
    line["version"] = version;
    return journalLine(line);
}
