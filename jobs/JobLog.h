#pragma once
// One line of JSON for every job that met a unit: when, which port and
// device, which file, how it ended. Lines are appended whole.

#include "jobs/JobEvents.h"

#include <string>
#include <utility>
#include <vector>

// Who and where: what a bench says of each unit's record beside the job.
struct UnitRecordTags {
    std::string station; // the bench
    std::string operatorName;
    std::string workOrder;
    std::string unitSerial; // the unit's own serial number, where one is given
};

struct JobLogEntry {
    // The same on a unit's started line and its end line.
    std::string id;
    // The line written before the unit is first changed; its end line
    // follows with the same id, unless the job never ended.
    bool started = false;
    std::string start; // ISO 8601
    std::string end;
    std::string kind; // "upload", "factory" or "check"
    UnitRecordTags tags;
    std::string port; // as the user gave it
    std::string device;
    std::string usbSerial; // empty where the system knows none
    std::string file; // as the user gave it, not the records made of it
    std::string fileChecksum;
    std::string fileSha256; // of file as it was read; empty for the built-in images
    int records = 0;
    std::string unitChecksum; // empty where the unit was not asked
    std::string unitVersion;  // what the unit answered to "SWR?", where it was asked
    JobEnd result = JobEnd::Done;
    std::string message;
    double durationSeconds = 0;
    // Records sent again because the unit asked for them again or was silent.
    int resends = 0;
    // Seconds of each phase the job went through, in the order entered.
    std::vector<std::pair<std::string, double>> phases;
    // Written also under its old name "version" for one release.
    std::string programVersion;
    // What the conversion of the file warned of, and whether faults that it
    // otherwise refuses were let through.
    std::vector<std::string> warnings;
    bool forced = false;
};

// text as a JSON string, quotes included, valid UTF-8 whatever bytes text
// holds: a byte that is not part of a UTF-8 sequence becomes the four
// characters \xHH (its value in upper-case hex), control characters the
// JSON escapes.
std::string JsonString(const std::string& text);

// A text for the log: carriage returns, line feeds and tabs become one
// space, other control bytes \xHH, spaces at the end go.
std::string OneLine(const std::string& text);

// The result as the log writes it: "verified", "port lost", ...
const char* JobEndText(JobEnd end);

// The entry as one line of JSON, with its line feed.
std::string JobLogLine(const JobLogEntry& entry);
