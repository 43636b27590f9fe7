#pragma once
// What the operator set up for the station, kept between runs in a small
// settings file of the program directory.

#include <string>
#include <vector>

struct StationChoices {
    std::string file;
    bool factory = false;
    std::string baud = "57600";
    bool fast = false;
    // The ports ticked, by-id paths where the device has one.
    std::vector<std::string> ports;
    // What every unit's record says of the bench; an empty station name
    // stands for the computer's name.
    std::string stationName;
    std::string operatorName;
    std::string workOrder;
    // The factory's database, as a libpq URL without a password; empty:
    // the journal only.
    std::string recordsUrl;
};

// The choices in path; a missing file gives the defaults. A file that
// cannot be read, or a line that means nothing, is ignored and said in
// note, naming the file and the line.
StationChoices readStationChoices(const std::string& path, std::string& note);
// Replaces the file whole; throws a FileError naming it.
void writeStationChoices(const std::string& path, const StationChoices& choices);

// The baud rates a station's upload may use.
inline const std::vector<std::string>& stationBaudRates()
{
    static const std::vector<std::string> rates{"38400", "57600"};
    return rates;
}
