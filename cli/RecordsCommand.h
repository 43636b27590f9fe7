#pragma once
// flashupload-cli records push: a journal's units into the factory's
// database.

#include <iosfwd>
#include <memory>
#include <string>

class BackgroundRecords {
public:
    virtual ~BackgroundRecords() = default;
    // A last try; the note for the user, empty when nothing waits.
    virtual std::string finish() = 0;
};

// Each unit's record goes to the database at url once it is in the journal,
// in the background. Null, with why in error, when it cannot start.
std::unique_ptr<BackgroundRecords> sendRecordsInBackground(const std::string& journal, const std::string& url,
                                                           std::string& error);

// Returns the exit status: 0 every unit sent (or there already), 1 some
// lines were no unit's record, 2 the journal or the database failed.
int pushRecords(const std::string& journal, const std::string& url, std::ostream& out, std::ostream& errors);
