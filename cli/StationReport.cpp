/*
 * Sums up a run with several ports and merges the ports' exit statuses into one. stationTable
 * writes a header and one line per StationRow in six left-aligned columns. stationStatus picks one
 * status by precedence: interrupt, then full success, then port or file errors only.
 */
#include "cli/StationReport.h"

#include "jobs/JobLog.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

std::string minutesAndSeconds(double seconds)
{
    // Rounded to the nearest second, and negative times show as zero: 75.6 s becomes 76, written
    // 01:16.
    const long long whole = seconds > 0 ? static_cast<long long>(seconds + 0.5) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", whole / 60, whole % 60);
    return text;
}

} // namespace

std::string stationTable(const std::vector<StationRow>& rows)
{
    using Cells = std::array<std::string, 6>;
    std::vector<Cells> cells{{"Port", "Device", "Result", "Records", "Unit checksum", "Time"}};
    for (const StationRow& r : rows) {
        cells.push_back({r.port, r.device, JobEndText(r.end),
                         std::to_string(r.recordsSent) + "/" + std::to_string(r.records),
                         r.unitChecksum.empty() ? "-" : r.unitChecksum, minutesAndSeconds(r.seconds)});
    }
    std::array<std::size_t, 6> width{};
    for (const Cells& row : cells)
        for (std::size_t i = 0; i < row.size(); ++i)
            width[i] = std::max(width[i], row[i].size());
    std::string table;
    for (const Cells& row : cells) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            // Two spaces follow every cell but the last, so lines carry no trailing spaces: a
            // width of 6 pads Port with 4 spaces.
            if (i + 1 < row.size())
                line += std::string(width[i] - row[i].size() + 2, ' ');
        }
        table += line + "\n";
    }
    return table;
}

int stationStatus(const std::vector<int>& statuses)
{
    if (std::find(statuses.begin(), statuses.end(), 130) != statuses.end())
        return 130;
    // An empty list passes all_of, so no statuses give 0.
    if (std::all_of(statuses.begin(), statuses.end(), [](int s) { return s == 0; }))
        return 0;
    if (std::all_of(statuses.begin(), statuses.end(), [](int s) { return s == 0 || s == 2; }))
        return 2;
    return 1;
}
