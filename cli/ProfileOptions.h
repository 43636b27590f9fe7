#pragma once
// A station's profile on the command line: what it sets takes the place of
// options, and an option given beside what it sets is a usage error.

#include "cli/CliOptions.h"
#include "jobs/station/StationProfile.h"

#include <string>

// Reads options.profile into profile and fills options from it. Returns
// the usage error, empty when none; throws ProfileError for a profile that
// cannot be read or is at fault.
std::string applyStationProfile(CliOptions& options, StationProfile& profile);
