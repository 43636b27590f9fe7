#include "cli/RecordsCommand.h"

#include <ostream>

std::unique_ptr<BackgroundRecords> sendRecordsInBackground(const std::string&, const std::string&,
                                                           std::string& error)
{
    error = "--records: this build has no database client; push the journal from a Linux machine with "
            "flashupload-cli records push";
    return nullptr;
}

int pushRecords(const std::string& journal, const std::string&, std::ostream&, std::ostream& errors)
{
    errors << "error: this build has no database client: push " << journal
           << " from a Linux machine with flashupload-cli records push\n";
    return 2;
}
