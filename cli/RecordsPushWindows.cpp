/*
 * Supplies the same three record entry points for a build without a database client. Each one
 * fails at once and points the user to a Linux machine.
 */
#include "cli/RecordsCommand.h"

#include <ostream>
#include <stdexcept>

std::unique_ptr<BackgroundRecords> sendRecordsInBackground(const std::string&, const std::string&,
                                                           std::string& error)
{
    // The error is filled and null is returned, just as for a refused URL, so the caller stops.
    error = "--records: this build has no database client; push the journal from a Linux machine with "
            "flashupload-cli records push";
    return nullptr;
}

std::vector<records::UnitRecord> loadDatabaseRecords(const std::string&, std::optional<double>, const std::string&,
                                                     bool)
{
    // This throws like the client build, so reportRecords and showUnitHistory turn it into status
    // 2.
    throw std::runtime_error("--from: this build has no database client; report from the journals (--log) or "
                             "from a Linux machine");
}

int pushRecords(const std::string& journal, const std::string&, std::ostream&, std::ostream& errors)
{
    // Status 2, the status for a database failure; the URL goes unused.
    errors << "error: this build has no database client: push " << journal
           << " from a Linux machine with flashupload-cli records push\n";
    return 2;
}
