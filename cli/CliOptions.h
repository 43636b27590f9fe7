#pragma once
// The command line of flashupload-cli.

#include <optional>
#include <string>
#include <vector>

struct CliOptions {
    std::string command; // ports, convert, upload, factory, check; empty with --help/--version
    // Every --port in order, then the numbers of --ports; several mean one
    // job per port in one run.
    std::vector<std::string> ports;
    std::optional<std::string> baud;
    std::optional<std::string> home;
    std::optional<std::string> log;
    // What each unit's record says of the bench and the unit.
    std::optional<std::string> stationName;
    std::optional<std::string> operatorName;
    std::optional<std::string> workOrder;
    std::optional<std::string> unitSerial;
    // records push: the database's libpq URL.
    std::optional<std::string> to;
    // Jobs: each unit's record also goes to this database, in the background.
    std::optional<std::string> records;
    // upload or factory --continuous: the station's profile, which sets what
    // it names.
    std::optional<std::string> profile;
    // records: what to do ("push", "report", "unit"), and the unit's serial.
    std::string recordsAction;
    std::string unitSerialAsked;
    // Every --log in order (records report and unit read them all).
    std::vector<std::string> logs;
    // records report and unit: the database to read instead of journals.
    std::optional<std::string> from;
    // records report: from this date on (YYYY-MM-DD, UTC).
    std::optional<std::string> since;
    bool capture = false;
    bool conversionImage = false;
    bool yes = false;
    bool fast = false;
    bool force = false;
    // Unit after unit on every port until Ctrl-C.
    bool continuous = false;
    // upload: the unit is asked first and left as it is when it holds the file.
    bool skipCurrent = false;
    bool json = false;
    bool help = false;
    bool version = false;
    std::string file;
    std::string error; // set when the words are off
};

CliOptions parseCliOptions(const std::vector<std::string>& args);
std::string cliUsage();
