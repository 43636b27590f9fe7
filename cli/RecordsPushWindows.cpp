#include "cli/RecordsCommand.h"

#include <ostream>

int pushRecords(const std::string& journal, const std::string&, std::ostream&, std::ostream& errors)
{
    errors << "error: this build has no database client: push " << journal
           << " from a Linux machine with flashupload-cli records push\n";
    return 2;
}
