#include "records/UnitReport.h"

#include "common/AlignedTable.h"
#include "records/IsoTime.h"
#include "records/JournalReader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

namespace records {
namespace {

double number(const std::string& text)
{
    try {
        return text.empty() ? 0 : std::stod(text);
    } catch (const std::exception&) {
        return 0;
    }
}

std::string fixed(double value, const char* format)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Figures of one station and port (or all), gathered record by record.
struct Tally {
    ReportRow row;
    double secondsSum = 0;
    std::optional<double> first;
    std::optional<double> last;

    void add(const UnitRecord& unit, bool firstTry)
    {
        const bool passed = passedResult(unit.text("result"));
        ++row.units;
        row.passed += passed;
        row.firstTries += firstTry;
        row.passedFirst += firstTry && passed;
        const double seconds = number(unit.text("duration_seconds"));
        secondsSum += seconds;
        row.slowestSeconds = std::max(row.slowestSeconds, seconds);
        row.resends += static_cast<int>(number(unit.text("resends")));
        if (const auto start = isoSeconds(unit.text("start_time")))
            first = first ? std::min(*first, *start) : *start;
        if (const auto end = isoSeconds(unit.text("end_time")))
            last = last ? std::max(*last, *end) : *end;
    }

    ReportRow finish() const
    {
        ReportRow done = row;
        done.meanSeconds = row.units ? secondsSum / row.units : 0;
        const double hours = first && last && *last > *first ? (*last - *first) / 3600 : 0;
        done.passedPerHour = hours > 0 ? row.passed / hours : 0;
        return done;
    }
};

} // namespace

bool passedResult(const std::string& result)
{
    return result == "verified" || result == "done" || result == "current";
}

UnitReport makeReport(const std::vector<UnitRecord>& units, std::optional<double> sinceSeconds)
{
    std::vector<std::pair<double, const UnitRecord*>> byStart;
    for (const UnitRecord& unit : units) {
        if (unit.result == "started" || unit.text("kind") == "station")
            continue;
        const double start = isoSeconds(unit.text("start_time")).value_or(0);
        if (sinceSeconds && start < *sinceSeconds)
            continue;
        byStart.emplace_back(start, &unit);
    }
    // A unit's first try is its earliest record: by its serial where it has
    // one, else every record is a unit of its own.
    std::stable_sort(byStart.begin(), byStart.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const UnitRecord*> ended;
    for (const auto& [start, unit] : byStart)
        ended.push_back(unit);
    std::set<std::string> seenSerials;
    std::map<std::pair<std::string, std::string>, Tally> byPort;
    Tally all;
    all.row.station = "All";
    std::map<std::pair<std::string, std::string>, int> failures;
    for (const UnitRecord* unit : ended) {
        const std::string serial = unit->text("unit_serial");
        const bool firstTry = serial.empty() || seenSerials.insert(serial).second;
        Tally& tally = byPort[{unit->text("station"), unit->text("port")}];
        tally.row.station = unit->text("station");
        tally.row.port = unit->text("port");
        tally.add(*unit, firstTry);
        all.add(*unit, firstTry);
        if (!passedResult(unit->text("result")))
            ++failures[{unit->text("result"), unit->text("message")}];
    }
    UnitReport report;
    for (const auto& [key, tally] : byPort)
        report.rows.push_back(tally.finish());
    report.rows.push_back(all.finish());
    for (const auto& [cause, count] : failures)
        report.failures.push_back({cause.first, cause.second, count});
    std::stable_sort(report.failures.begin(), report.failures.end(),
                     [](const Failure& a, const Failure& b) { return a.units > b.units; });
    return report;
}

std::string reportText(const UnitReport& report)
{
    std::vector<std::vector<std::string>> cells = {
        {"Station", "Port", "Units", "Passed", "First-pass yield", "Passed/hour", "Mean unit", "Slowest", "Resends"}};
    for (const ReportRow& r : report.rows)
        cells.push_back({r.station, r.port, std::to_string(r.units), std::to_string(r.passed),
                         r.firstTries ? fixed(100.0 * r.passedFirst / r.firstTries, "%.1f%%") : "-",
                         fixed(r.passedPerHour, "%.1f"), fixed(r.meanSeconds, "%.1f s"),
                         fixed(r.slowestSeconds, "%.1f s"), std::to_string(r.resends)});
    std::string text = alignedTable(cells, 2);
    text += report.failures.empty() ? "No failures\n" : "Failures by cause:\n";
    for (const Failure& f : report.failures)
        text += fixed(f.units, "%6.0f") + "  " + f.result + (f.message.empty() ? "" : ": " + f.message) + "\n";
    return text;
}

std::string reportJson(const UnitReport& report)
{
    nlohmann::ordered_json json;
    json["rows"] = nlohmann::ordered_json::array();
    for (const ReportRow& r : report.rows)
        json["rows"].push_back({{"station", r.station},
                                {"port", r.port},
                                {"units", r.units},
                                {"passed", r.passed},
                                {"firstTries", r.firstTries},
                                {"passedFirstTime", r.passedFirst},
                                {"passedPerHour", r.passedPerHour},
                                {"meanSeconds", r.meanSeconds},
                                {"slowestSeconds", r.slowestSeconds},
                                {"resends", r.resends}});
    json["failures"] = nlohmann::ordered_json::array();
    for (const Failure& f : report.failures)
        json["failures"].push_back({{"result", f.result}, {"message", f.message}, {"units", f.units}});
    return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string unitHistoryText(const std::vector<UnitRecord>& units, const std::string& serial)
{
    std::vector<const UnitRecord*> history;
    for (const UnitRecord& unit : units)
        if (unit.text("unit_serial") == serial)
            history.push_back(&unit);
    if (history.empty())
        return "No record of unit " + serial + "\n";
    std::stable_sort(history.begin(), history.end(), [](const UnitRecord* a, const UnitRecord* b) {
        return isoSeconds(a->text("start_time")).value_or(0) < isoSeconds(b->text("start_time")).value_or(0);
    });
    std::string text = "Unit " + serial + ":\n";
    const UnitRecord* holds = nullptr;
    for (const UnitRecord* unit : history) {
        const std::string sha = unit->text("file_sha256").substr(0, 12);
        const std::string version = unit->text("unit_version");
        text += "  " + unit->text("start_time") + "  " + unit->text("station") + "  " + unit->text("kind") + "  " +
                unit->text("file") + (sha.empty() ? "" : " (" + sha + ")") +
                (version.empty() ? "" : "  version " + version) + "  " + unit->result +
                (unit->text("message").empty() ? "" : ": " + unit->text("message")) + "\n";
        if (passedResult(unit->result) && unit->text("kind") != "check")
            holds = unit;
    }
    if (holds)
        text += "Holds " + holds->text("file") + " (" + holds->text("file_sha256").substr(0, 12) + ", checksum " +
                holds->text("file_checksum") + ") since " + holds->text("end_time") + "\n";
    return text;
}

std::set<std::string> passedUnitSerials(const std::vector<UnitRecord>& units)
{
    std::set<std::string> serials;
    for (const UnitRecord& unit : units) {
        if (passedResult(unit.result) && !unit.text("unit_serial").empty())
            serials.insert(unit.text("unit_serial"));
    }
    return serials;
}

std::function<bool(const std::string&)> passedSerialIn(const std::string& journal)
{
    std::error_code missing;
    std::set<std::string> known;
    if (std::filesystem::exists(journal, missing))
        known = passedUnitSerials(readJournal(journal).units);
    return [known = std::move(known)](const std::string& serial) { return known.count(serial) > 0; };
}

} // namespace records
