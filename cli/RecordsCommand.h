#pragma once
// flashupload-cli records push: a journal's units into the factory's
// database.

#include "records/UnitRecord.h"

#include <iosfwd>
#include <memory>
#include <optional>
#include <vector>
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

// records report and records unit over journals or the database: 0 shown,
// 2 a journal or the database failed.
int reportRecords(const std::vector<std::string>& journals, const std::optional<std::string>& from,
                  const std::optional<std::string>& since, bool json, std::ostream& out, std::ostream& errors);
int showUnitHistory(const std::string& serial, const std::vector<std::string>& journals,
                    const std::optional<std::string>& from, std::ostream& out, std::ostream& errors);

// The records of the database at url (throws with the reason); this build
// may have no database client.
std::vector<records::UnitRecord> loadDatabaseRecords(const std::string& url, std::optional<double> sinceSeconds,
                                                     const std::string& serial, bool whole);

// Returns the exit status: 0 every unit sent (or there already), 1 some
// lines were no unit's record, 2 the journal or the database failed.
int pushRecords(const std::string& journal, const std::string& url, std::ostream& out, std::ostream& errors);
