#pragma once
// flashupload-cli records push: a journal's units into the factory's
// database.

#include <iosfwd>
#include <string>

// Returns the exit status: 0 every unit sent (or there already), 1 some
// lines were no unit's record, 2 the journal or the database failed.
int pushRecords(const std::string& journal, const std::string& url, std::ostream& out, std::ostream& errors);
