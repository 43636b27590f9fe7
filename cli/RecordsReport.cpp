/*
 * Builds the records report and a single unit's history, from the journals or from the database
 * named by --from. Unreadable journals, database errors and a bad --since date end with status 2
 * and the reason on the error stream. Refused journal lines only add notes.
 */
#include "cli/RecordsCommand.h"

#include "records/IsoTime.h"
#include "records/JournalReader.h"
#include "records/UnitReport.h"

#include <ostream>
#include <stdexcept>
#include <unordered_map>

namespace {

// The units of every journal, each once: the same unit in two journals (a
// copy, a journal pushed from two places) counts once, by its end.
std::vector<records::UnitRecord> journalUnits(const std::vector<std::string>& journals, std::ostream& errors)
{
    // The units keep the order in which they were first seen; byId maps each id to its index in
    // units.
    std::vector<records::UnitRecord> units;
    std::unordered_map<std::string, std::size_t> byId;
    for (const std::string& journal : journals) {
        // readJournal may throw; the exception leaves this function and the callers' try blocks
        // report it.
        records::JournalUnits read = records::readJournal(journal);
        for (const std::string& line : read.refused)
            errors << "note: " << journal << " line " << line << "; not counted\n";
        for (records::UnitRecord& unit : read.units) {
            const auto known = byId.find(unit.id);
            if (known == byId.end()) {
                byId.emplace(unit.id, units.size());
                units.push_back(std::move(unit));
            } else if (unit.result != "started") {
                units[known->second] = std::move(unit);
            }
        }
    }
    return units;
}

// Only the database uses serial and since; the journals are always read whole.
std::vector<records::UnitRecord> loadUnits(const std::vector<std::string>& journals,
                                           const std::optional<std::string>& from, std::optional<double> since,
                                           const std::string& serial, std::ostream& errors)
{
    // A report counts with a few columns; a unit's history shows them all.
    return from ? loadDatabaseRecords(*from, since, serial, !serial.empty()) : journalUnits(journals, errors);
}

} // namespace

int reportRecords(const std::vector<std::string>& journals, const std::optional<std::string>& from,
                  const std::optional<std::string>& since, bool json, std::ostream& out, std::ostream& errors)
{
    std::optional<double> sinceSeconds;
    if (since) {
        // An empty result means the text is not a date, and nothing is read then.
        sinceSeconds = records::isoSeconds(*since);
        if (!sinceSeconds) {
            errors << "error: --since " << *since << " is not a date: give YYYY-MM-DD\n";
            return 2;
        }
    }
    try {
        // sinceSeconds is used twice: it filters the database load and it is passed to makeReport.
        const records::UnitReport report =
            records::makeReport(loadUnits(journals, from, sinceSeconds, {}, errors), sinceSeconds);
        out << (json ? records::reportJson(report) : records::reportText(report));
    } catch (const std::exception& e) {
        errors << "error: " << e.what() << "\n";
        return 2;
    }
    return 0;
}

int showUnitHistory(const std::string& serial, const std::vector<std::string>& journals,
                    const std::optional<std::string>& from, std::ostream& out, std::ostream& errors)
{
    try {
        // The history has no --since filter: every record of the unit is loaded.
        out << records::unitHistoryText(loadUnits(journals, from, {}, serial, errors), serial);
    } catch (const std::exception& e) {
        errors << "error: " << e.what() << "\n";
        return 2;
    }
    return 0;
}
