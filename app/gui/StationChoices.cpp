/*
 * Reads and writes the station's settings as key=value lines, one setting to a line. Reading
 * splits each line at its first '=', accepts only the values each key allows, and keeps the
 * defaults for anything else. Writing always puts file, job, baud and fast, and puts the named
 * texts only when they are set. Any value holding a line feed is skipped, so each setting stays on
 * one line.
 */
#include "app/gui/StationChoices.h"

#include "common/SafeFile.h"
#include "firmware/FileHandle.h"
#include "jobs/JobKinds.h"

#include <algorithm>
#include <sstream>
#include <utility>

StationChoices readStationChoices(const std::string& path, std::string& note)
{
    StationChoices choices;
    note.clear();
    const common::SmallFile file = common::readSmallFile(path);
    // A file that is absent gives the defaults without a note; any other failure to read is
    // reported and then ignored.
    if (!file.ok()) {
        if (!file.missing())
            note = "Cannot read " + path + ": " + file.failure + "; it is ignored";
        return choices;
    }
    std::istringstream lines(file.text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        // A line ending in CR LF reads the same as one ending in LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const auto equals = line.find('=');
        // A line without '=' is all key with an empty value. It means nothing unless its key
        // accepts an empty value, such as "file" or "station".
        const std::string key = line.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
        const auto& rates = stationBaudRates();
        if (key == "file")
            choices.file = value;
        else if (key == "job" && jobKindNamed(value) && jobKindNamed(value)->atStation)
            choices.factory = jobKindNamed(value)->kind == JobKind::Factory;
        else if (key == "baud" && std::find(rates.begin(), rates.end(), value) != rates.end())
            choices.baud = value;
        else if (key == "fast" && (value == "on" || value == "off"))
            choices.fast = value == "on";
        else if (key == "port" && !value.empty() && value.front() == '/' &&
                 std::find(choices.ports.begin(), choices.ports.end(), value) == choices.ports.end())
            choices.ports.push_back(value);
        else if (key == "station")
            choices.stationName = value;
        else if (key == "operator")
            choices.operatorName = value;
        else if (key == "work-order")
            choices.workOrder = value;
        else if (key == "records")
            choices.recordsUrl = value;
        else if (note.empty())
            note = path + " line " + std::to_string(number) + ": \"" + line + "\" means nothing here; it is ignored";
    }
    return choices;
}

void writeStationChoices(const std::string& path, const StationChoices& choices)
{
    std::string text;
    // A name with a line feed would read back as two lines.
    if (choices.file.find('\n') == std::string::npos)
        text += "file=" + choices.file + "\n";
    text += std::string("job=") + jobKindRow(choices.factory ? JobKind::Factory : JobKind::Upload).command + "\n";
    text += "baud=" + choices.baud + "\n";
    text += std::string("fast=") + (choices.fast ? "on" : "off") + "\n";
    for (const std::string& port : choices.ports) {
        if (port.find('\n') == std::string::npos)
            text += "port=" + port + "\n";
    }
    const std::pair<const char*, const std::string*> texts[] = {{"station", &choices.stationName},
                                                                {"operator", &choices.operatorName},
                                                                {"work-order", &choices.workOrder},
                                                                {"records", &choices.recordsUrl}};
    // Empty texts are left out. Reading a missing key leaves the field empty, so an empty text
    // reads back as it was written.
    for (const auto& [key, value] : texts) {
        if (!value->empty() && value->find('\n') == std::string::npos)
            text += std::string(key) + "=" + *value + "\n";
    }
    firmware::OutputFile file(path);
    file.writeAll(text.data(), text.size());
    file.commit();
}
