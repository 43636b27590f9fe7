#pragma once
// The end of a run with several ports: one row per port and the status of
// the whole run.

#include "jobs/JobEvents.h"

#include <string>
#include <vector>

struct StationRow {
    std::string port; // as given
    std::string device;
    JobEnd end = JobEnd::Done;
    int recordsSent = 0;
    int records = 0;
    std::string unitChecksum;
    double seconds = 0;
};

std::string stationTable(const std::vector<StationRow>& rows);

// 130 when interrupted; 0 only when every job ended 0; 2 when every failure
// was a port or file error (no unit was let down by its firmware); else 1.
int stationStatus(const std::vector<int>& statuses);
