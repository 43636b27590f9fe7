#pragma once
// Command line of unitsim: which link to make and which unit to simulate.

#include "sim/UnitConfig.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

struct UnitsimOptions {
    std::string linkPath;
    std::string readyFile; // gets the device path once the link exists
    bool quiet = false;    // no event lines on stderr
    bool help = false;
    bool version = false;
    UnitConfig unit;
};

// A command line that cannot be used; the message names the option and value.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// args excludes the program name. Throws UsageError.
UnitsimOptions parseUnitsimOptions(const std::vector<std::string>& args);

std::string unitsimHelp();

} // namespace sim
