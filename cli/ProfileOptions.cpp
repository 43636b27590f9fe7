/*
 * Fills command-line options from a station profile and checks that the profile suits the command.
 * An option given both on the command line and by the profile is returned as a usage error, and so
 * is a profile that names the wrong job, firmware for a command other than upload, or a baud rate
 * outside TSerial::ValidRates.
 */
#include "cli/ProfileOptions.h"

#include "serial/TSerial.h"

#include <algorithm>

namespace {

// The profile's value where the command line gave none; both: an error.
template <class Value>
std::string take(std::optional<Value>& option, const std::optional<Value>& set, const char* name)
{
    // Where the profile sets nothing, the option is left as the command line gave it.
    if (!set)
        return {};
    if (option)
        return std::string(name) + " is set by the profile";
    option = set;
    return {};
}

} // namespace

std::string applyStationProfile(CliOptions& o, StationProfile& profile)
{
    // Callers reach this only with a profile given: *o.profile needs the optional to hold a path.
    const std::string path = *o.profile;
    profile = readStationProfile(path);
    if (profile.job && *profile.job != o.command)
        return "the profile " + path + " is for the " + *profile.job + " job, not " + o.command;
    if (profile.firmware) {
        if (o.command != "upload")
            return "the profile " + path + " names firmware, which only upload sends";
        // The profile's firmware takes the FILE argument's place, so a FILE on the command line as
        // well is refused.
        if (!o.file.empty())
            return "FILE is set by the profile (" + *profile.firmware + ")";
        o.file = firmwarePath(profile, path);
    } else if (o.command == "upload" && o.file.empty()) {
        return "upload needs a FILE: the profile " + path + " names none";
    }
    if (profile.firmwareSha256 && o.command != "upload")
        return "the profile " + path + " pins firmware, which only upload sends";
    if (profile.baud) {
        // The profile's baud is text; it is accepted only if its number is in TSerial::ValidRates.
        const unsigned long rate = std::stoul(*profile.baud);
        if (std::find(std::begin(TSerial::ValidRates), std::end(TSerial::ValidRates), rate) ==
            std::end(TSerial::ValidRates))
            return "the profile " + path + " sets baud " + *profile.baud + ", which is no valid baud rate";
    }
    // All three take calls run while the list is built, before any error is looked at. So options
    // after a failing one are still filled, and the first error is returned in the order --baud,
    // --station-name, --work-order.
    for (const std::string& error : {take(o.baud, profile.baud, "--baud"),
                                     take(o.stationName, profile.station, "--station-name"),
                                     take(o.workOrder, profile.workOrder, "--work-order")}) {
        if (!error.empty())
            return error;
    }
    if (profile.fast) {
        // o.fast is a plain flag, so only --fast given on the command line counts as a clash; the
        // profile's value is copied even when it is false.
        if (o.fast)
            return "--fast is set by the profile";
        o.fast = *profile.fast;
    }
    // The profile's ports replace the list whole and are never merged with --port.
    if (!profile.ports.empty()) {
        if (!o.ports.empty())
            return "--port is set by the profile";
        o.ports = profile.ports;
    }
    return {};
}
