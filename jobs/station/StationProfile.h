#pragma once
// A station's setup saved by the engineer as a JSON file: the job, the
// firmware pinned by its SHA-256, the ports, the lot and how serial numbers
// are taken, and the lock that keeps an operator from changing it. A key
// left out leaves its choice open to the command line or the setup.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

enum class SerialPolicy { None, Optional, Required };

struct StationProfile {
    std::optional<std::string> job; // "upload" or "factory"
    // Absolute, or relative to the profile's folder as written.
    std::optional<std::string> firmware;
    std::optional<std::string> firmwareSha256; // 64 lower-case hex digits
    std::optional<std::string> baud;
    std::optional<bool> fast;
    std::vector<std::string> ports; // none: open
    std::optional<std::string> station;
    std::optional<std::string> workOrder;
    int lot = 0; // passed units to make; 0: no lot
    SerialPolicy serials = SerialPolicy::None;
    // A serial number already on record may be given again (units sent back
    // for re-work).
    bool rework = false;
    // A sound on each failed unit and when the lot is complete.
    bool sound = true;
    // The engineer's passphrase as an encoded Argon2id hash; empty: the
    // profile opens unlocked.
    std::string lock;

    bool locked() const { return !lock.empty(); }
};

struct ProfileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws ProfileError naming the file and the key at fault. The firmware's
// path comes back as written; firmwarePath resolves it.
StationProfile readStationProfile(const std::string& path);
StationProfile parseStationProfile(const std::string& text, const std::string& path);
// The profile's firmware as a path to open: relative ones from the
// profile's folder.
std::string firmwarePath(const StationProfile& profile, const std::string& profilePath);
// Replaces the file whole; throws a FileError naming it.
void writeStationProfile(const std::string& path, const StationProfile& profile);
std::string stationProfileText(const StationProfile& profile);

const char* serialPolicyName(SerialPolicy policy);

// The first 12 digits of a SHA-256, as messages show it.
std::string shortSha256(const std::string& hex);
// Why the file's SHA-256 is not the pinned one, naming the file and both
// hashes' first 12 digits; empty when it is. Throws FileError when the file
// cannot be read.
std::string pinnedFirmwareFault(const std::string& file, const std::string& pinnedSha256);
