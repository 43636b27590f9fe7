#pragma once
// The kinds of job, one row each: how the command line and the station
// name them, what their log line is called, the route their port opening
// takes, what they ask of the user and which options go with them. A new
// kind of job is a new row here, not a new switch in each front end.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class JobKind { Convert, Upload, Factory, Check };

struct JobKindRow {
    JobKind kind;
    const char* command; // the command line's word, and the station setup's "job="
    const char* logKind; // "kind" of its job log line; empty: it writes none
    enum class File { None, Needed, Optional } file;
    // The steps after the port opened, and after it failed; 0: no port.
    int16_t portOpened;
    int16_t portFailed;
    bool atStation;     // the station window runs it unit after unit
    bool asksToProceed; // waits for the user (jumpers, power) before the unit
    bool endsPrepared;  // ends once the file is prepared
    // The options that go with it.
    bool port, baud, fast, force, continuous, skipCurrent, conversionImage, log;
};

const std::vector<JobKindRow>& jobKinds();
// Null for a word that names no kind of job.
const JobKindRow* jobKindNamed(std::string_view command);
const JobKindRow& jobKindRow(JobKind kind);
// "upload or factory": the commands of the kinds an option goes with.
std::string commandsWith(bool JobKindRow::*option);
