/*
 * Parses, validates, writes and checks station profiles kept as JSON. parseStationProfile first
 * rejects any top-level key outside the known list, then reads each setting through Reader, which
 * treats a null or absent key as unset and throws ProfileError naming the path and key when a type
 * or value is wrong. readStationProfile loads the file and hands its text to the parser.
 * stationProfileText renders a profile back in the same key order, and writeStationProfile writes
 * that text out. firmwarePath resolves the firmware name against the profile's folder, and
 * pinnedFirmwareFault compares the file's hash with the pinned one.
 */
#include "jobs/station/StationProfile.h"

#include "common/SafeFile.h"
#include "firmware/FileHandle.h"
#include "firmware/FileSha256.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

namespace {

using Json = nlohmann::ordered_json;

// Every key a profile may hold, in the order stationProfileText writes them; any other top-level
// key makes parseStationProfile throw.
const char* const keys[] = {"job",       "firmware", "firmwareSha256", "baud",   "fast",  "ports", "station",
                            "workOrder", "lot",      "serials",        "rework", "sound", "lock"};

// Only lower-case hex passes, so callers must lower-case first; 63 or 65 characters, or an 'A',
// fail.
bool isSha256(const std::string& text)
{
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

class Reader {
public:
    // Holds references only: the JSON and the path must outlive the Reader, as they do inside
    // parseStationProfile.
    Reader(const Json& json, const std::string& path) : json(json), path(path) {}

    [[noreturn]] void fail(const std::string& key, const std::string& why) const
    {
        throw ProfileError(path + ": \"" + key + "\" " + why);
    }
    // A key given as null counts as left out, so "baud": null leaves the choice open just like an
    // absent key.
    bool has(const char* key) const { return json.contains(key) && !json.at(key).is_null(); }
    // Unset for an absent key; throws for a non-string, or for text holding a carriage return or
    // line feed.
    std::optional<std::string> text(const char* key) const
    {
        if (!has(key))
            return std::nullopt;
        if (!json.at(key).is_string())
            fail(key, "must be text, not " + json.at(key).dump());
        const std::string value = json.at(key).get<std::string>();
        if (value.find_first_of("\r\n") != std::string::npos)
            fail(key, "must be one line");
        return value;
    }
    // Unset for an absent key; throws for anything but a JSON boolean, so "true" as text or the
    // number 1 is refused.
    std::optional<bool> flag(const char* key) const
    {
        if (!has(key))
            return std::nullopt;
        if (!json.at(key).is_boolean())
            fail(key, "must be true or false, not " + json.at(key).dump());
        return json.at(key).get<bool>();
    }

private:
    const Json& json;
    const std::string& path;
};

} // namespace

// None, and any value outside the three enumerators, fall through to "none".
const char* serialPolicyName(SerialPolicy policy)
{
    switch (policy) {
    case SerialPolicy::Optional: return "optional";
    case SerialPolicy::Required: return "required";
    case SerialPolicy::None: break;
    }
    return "none";
}

StationProfile parseStationProfile(const std::string& text, const std::string& path)
{
    Json json;
    try {
        json = Json::parse(text);
    } catch (const Json::parse_error& e) {
        throw ProfileError(path + ": not JSON (" + e.what() + ")");
    }
    // Arrays, numbers and strings at the top level are refused before the key check, which needs
    // an object.
    if (!json.is_object())
        throw ProfileError(path + ": a profile is a JSON object of settings, not " + std::string(json.type_name()));
    // Keys are checked before any value and in the file's own order, so the error names the first
    // unknown key even when later values are also wrong.
    for (const auto& item : json.items()) {
        // A misspelt key would silently leave a choice open.
        if (std::find(std::begin(keys), std::end(keys), item.key()) == std::end(keys))
            throw ProfileError(path + ": \"" + item.key() + "\" is no setting of a profile");
    }
    const Reader read(json, path);
    StationProfile p;
    p.job = read.text("job");
    if (p.job && *p.job != "upload" && *p.job != "factory")
        read.fail("job", "must be \"upload\" or \"factory\", not \"" + *p.job + "\"");
    p.firmware = read.text("firmware");
    // An empty string is refused; an absent key leaves the firmware open.
    if (p.firmware && p.firmware->empty())
        read.fail("firmware", "names no file");
    p.firmwareSha256 = read.text("firmwareSha256");
    if (p.firmwareSha256) {
        std::string& sha = *p.firmwareSha256;
        // Only 'A' to 'F' are lowered: adding 32 turns 'A' (65) into 'a' (97). Other characters
        // stay as they are, so "ABCG..." becomes "abcG..." and then fails the digit test.
        std::transform(sha.begin(), sha.end(), sha.begin(), [](char c) { return c >= 'A' && c <= 'F' ? c + 32 : c; });
        if (!isSha256(sha))
            read.fail("firmwareSha256", "must be 64 hexadecimal digits, not \"" + sha + "\"");
    }
    // Takes an unsigned number or a string: 115200 and "115200" both become "115200". A negative
    // or fractional number, or any other type, leaves baud unset and fails, as do empty text, more
    // than seven characters, or any non-digit.
    if (read.has("baud")) {
        const Json& baud = json.at("baud");
        if (baud.is_number_unsigned())
            p.baud = std::to_string(baud.get<unsigned long long>());
        else if (baud.is_string())
            p.baud = baud.get<std::string>();
        if (!p.baud || p.baud->empty() || p.baud->size() > 7 ||
            !std::all_of(p.baud->begin(), p.baud->end(), [](char c) { return c >= '0' && c <= '9'; }))
            read.fail("baud", "must be a baud rate, not " + baud.dump());
    }
    p.fast = read.flag("fast");
    if (read.has("ports")) {
        const Json& ports = json.at("ports");
        // The key list covers only the top level; here each element must be non-empty text, and
        // the first bad one fails the whole list, with that element shown.
        if (!ports.is_array())
            read.fail("ports", "must be a list of ports");
        for (const Json& port : ports) {
            if (!port.is_string() || port.get<std::string>().empty())
                read.fail("ports", "must list ports as text, not " + port.dump());
            p.ports.push_back(port.get<std::string>());
        }
    }
    p.station = read.text("station");
    p.workOrder = read.text("workOrder");
    if (read.has("lot")) {
        const Json& lot = json.at("lot");
        // Negative numbers are not unsigned in the JSON library and fail here, and so does 0;
        // 10'000'000 is the highest lot accepted, which fits an int for the cast below.
        if (!lot.is_number_unsigned() || lot.get<unsigned long long>() < 1 || lot.get<unsigned long long>() > 10'000'000)
            read.fail("lot", "must be a number of units from 1, not " + lot.dump());
        p.lot = static_cast<int>(lot.get<unsigned long long>());
    }
    // Only the three exact lower-case words are accepted; an absent key keeps SerialPolicy::None.
    if (const auto serials = read.text("serials")) {
        if (*serials == "none")
            p.serials = SerialPolicy::None;
        else if (*serials == "optional")
            p.serials = SerialPolicy::Optional;
        else if (*serials == "required")
            p.serials = SerialPolicy::Required;
        else
            read.fail("serials", "must be \"none\", \"optional\" or \"required\", not \"" + *serials + "\"");
    }
    // Absent rework means a serial already on record is refused; absent sound means the sound is
    // on.
    p.rework = read.flag("rework").value_or(false);
    p.sound = read.flag("sound").value_or(true);
    if (read.has("lock")) {
        const Json& lock = json.at("lock");
        // Only false, or a string that starts "$argon2id$" (rfind at position 0 is a prefix test),
        // passes; true, other text and numbers fail. Nothing beyond that prefix is checked.
        if (lock.is_boolean() && !lock.get<bool>()) {
            // false: unlocked, as written by hand.
        } else if (lock.is_string() && lock.get<std::string>().rfind("$argon2id$", 0) == 0) {
            p.lock = lock.get<std::string>();
        } else {
            // Never a passphrase in clear: only its hash opens the lock.
            read.fail("lock", "must be false or the engineer's passphrase as an Argon2id hash "
                              "(set with flashupload-cli profile lock)");
        }
    }
    return p;
}

StationProfile readStationProfile(const std::string& path)
{
    const common::SmallFile file = common::readSmallFile(path);
    if (!file.ok())
        throw ProfileError("Cannot read profile " + path + ": " + file.failure);
    return parseStationProfile(file.text, path);
}

std::string firmwarePath(const StationProfile& profile, const std::string& profilePath)
{
    // No firmware gives an empty string, not the profile's folder.
    if (!profile.firmware)
        return {};
    const std::filesystem::path firmware(*profile.firmware);
    if (firmware.is_absolute())
        return firmware.string();
    // A relative name is joined to the profile's folder: "/line/a/p.json" with "../fw/x.hex" gives
    // "/line/fw/x.hex". A bare "p.json" has an empty parent, which leaves the name relative to the
    // working directory.
    return (std::filesystem::path(profilePath).parent_path() / firmware).lexically_normal().string();
}

std::string stationProfileText(const StationProfile& p)
{
    Json json = Json::object();
    if (p.job)
        json["job"] = *p.job;
    if (p.firmware)
        json["firmware"] = *p.firmware;
    if (p.firmwareSha256)
        json["firmwareSha256"] = *p.firmwareSha256;
    // Parsing allows only one to seven digits, so stoul fits, and the baud is written back as a
    // number.
    if (p.baud)
        json["baud"] = std::stoul(*p.baud);
    if (p.fast)
        json["fast"] = *p.fast;
    if (!p.ports.empty())
        json["ports"] = p.ports;
    if (p.station)
        json["station"] = *p.station;
    if (p.workOrder)
        json["workOrder"] = *p.workOrder;
    if (p.lot > 0)
        json["lot"] = p.lot;
    // serials, rework, sound and lock are written even at their defaults, so the file spells out
    // every choice that has a default.
    json["serials"] = serialPolicyName(p.serials);
    json["rework"] = p.rework;
    json["sound"] = p.sound;
    if (p.locked())
        json["lock"] = p.lock;
    else
        json["lock"] = false;
    // Two-space indentation and a closing line feed.
    return json.dump(2) + "\n";
}

void writeStationProfile(const std::string& path, const StationProfile& profile)
{
    // The text is built before the file object exists, so a throw while rendering leaves the
    // existing file untouched.
    const std::string text = stationProfileText(profile);
    firmware::OutputFile file(path);
    file.writeAll(text.data(), text.size());
    file.commit();
}

std::string shortSha256(const std::string& hex)
{
    // A string shorter than 12 characters comes back whole.
    return hex.substr(0, 12);
}

std::string pinnedFirmwareFault(const std::string& file, const std::string& pinnedSha256)
{
    const std::string actual = firmware::FileSha256(file);
    // An exact string comparison; pins read through parseStationProfile are lower-case hex.
    if (actual == pinnedSha256)
        return {};
    return "Firmware file " + file + " is not the one the profile pins: its SHA-256 begins " + shortSha256(actual) +
           ", the profile's " + shortSha256(pinnedSha256);
}
