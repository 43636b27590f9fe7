/*
 * Sends a journal's units to a record database, either in the background during a run or all at
 * once for records push. Each entry point first asks records::refusedUrl about the URL and stops
 * on any reason it gives.
 */
#include "cli/RecordsCommand.h"

#include "records/JournalReader.h"
#include "records/JournalSender.h"
#include "records/RecordDatabase.h"

#include <ostream>

namespace {

class JournalRecords : public BackgroundRecords {
public:
    JournalRecords(const std::string& journal, const std::string& url) : sender(journal, url) {}
    std::string finish() override
    {
        // The count of units still unsent. Zero gives the empty note that tells the caller nothing
        // waits.
        const int waiting = sender.finish();
        if (waiting == 0)
            return {};
        return records::waitingNote(waiting) + " (" + sender.failure() +
               "); they go with the next run, or with flashupload-cli records push";
    }

private:
    records::JournalSender sender;
};

} // namespace

std::unique_ptr<BackgroundRecords> sendRecordsInBackground(const std::string& journal, const std::string& url,
                                                           std::string& error)
{
    // For a refused URL, error is filled and null is returned, so no sender is ever built.
    if (const std::string why = records::refusedUrl(url); !why.empty()) {
        error = "--records: " + why;
        return nullptr;
    }
    return std::make_unique<JournalRecords>(journal, url);
}

std::vector<records::UnitRecord> loadDatabaseRecords(const std::string& url, std::optional<double> sinceSeconds,
                                                     const std::string& serial, bool whole)
{
    // This throws rather than returning a status, as the header promises, so the report's catch
    // prints it.
    if (const std::string why = records::refusedUrl(url); !why.empty())
        throw std::runtime_error("--from: " + why);
    records::RecordDatabase database(url);
    return database.load(sinceSeconds, serial, whole);
}

int pushRecords(const std::string& journal, const std::string& url, std::ostream& out, std::ostream& errors)
{
    if (const std::string why = records::refusedUrl(url); !why.empty()) {
        errors << "error: --to: " << why << "\n";
        return 2;
    }
    records::JournalUnits read;
    try {
        // A journal that cannot be read ends with status 2 before the database is touched.
        read = records::readJournal(journal);
    } catch (const std::exception& e) {
        errors << "error: " << e.what() << "\n";
        return 2;
    }
    // Lines that are no unit's record are only noted here; the units that were read are still
    // pushed.
    for (const std::string& line : read.refused)
        errors << "note: " << journal << " line " << line << "; not sent\n";
    records::PushCount count;
    try {
        records::RecordDatabase database(url);
        count = database.push(read.units);
    } catch (const std::exception& e) {
        errors << "error: " << e.what() << "\n";
        return 2;
    }
    // For example: "5 units in j: 2 new, 1 completed, 2 already in the database".
    out << read.units.size() << " units in " << journal << ": " << count.added << " new, " << count.completed
        << " completed, " << count.known << " already in the database\n";
    // Refused lines give status 1 even when every unit that was read went in.
    if (!read.refused.empty()) {
        errors << read.refused.size() << " lines of " << journal << " were not sent\n";
        return 1;
    }
    return 0;
}
