/*
 * Reads the vendor id, product id and serial number of a USB serial adapter from a Windows device
 * instance id. The id is split at its backslashes into bus, device and instance parts, and the
 * device part is split again at '&' for the USB form or at '+' for the FTDIBUS form. hexAfter
 * accepts a field only when it has its prefix and exactly four hex digits. An id that yields no
 * vendor id or no product id gives an all-empty result.
 */
#include "serial/UsbInstanceId.h"

#include <cctype>
#include <vector>

namespace serial {

namespace {

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Empty parts are kept, so the part count is always the separator count plus one; "a\\\\b" gives
// three parts with an empty middle one, and an empty text gives one empty part.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    parts.push_back(text.substr(start));
    return parts;
}

// The field's prefix is upper-cased before it is compared, so the prefix must be passed in upper
// case; "vid_04A3" gives "04a3", while "VID_04031" gives empty because it must be exactly four
// characters longer than the prefix.
std::string hexAfter(const std::string& field, const char* prefix)
{
    const std::string p = prefix;
    if (field.size() != p.size() + 4 || upper(field.substr(0, p.size())) != p)
        return {};
    const std::string digits = lower(field.substr(p.size()));
    for (char c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
    }
    return digits;
}

} // namespace

UsbIds usbIdsOfInstance(const std::string& instanceId)
{
    UsbIds ids;
    const std::vector<std::string> parts = split(instanceId, '\\');
    // Only bus, device and instance, three parts exactly, are read; anything else returns the
    // empty ids at once.
    if (parts.size() != 3)
        return ids;
    const std::string bus = upper(parts[0]);
    if (bus == "USB") {
        const std::vector<std::string> fields = split(parts[1], '&');
        if (fields.size() < 2)
            return ids;
        ids.vendorId = hexAfter(fields[0], "VID_");
        ids.productId = hexAfter(fields[1], "PID_");
        // One of a composite device's interfaces (MI_00) has no serial
        // number of its own; an id the system made up holds '&'.
        if (fields.size() == 2 && parts[2].find('&') == std::string::npos)
            ids.serialNumber = parts[2];
    } else if (bus == "FTDIBUS") {
        const std::vector<std::string> fields = split(parts[1], '+');
        if (fields.size() != 3)
            return ids;
        ids.vendorId = hexAfter(fields[0], "VID_");
        ids.productId = hexAfter(fields[1], "PID_");
        // The driver adds the port's letter (A, B, ...) to the chip's serial.
        std::string serial = fields[2];
        // "A10K1234A" becomes "A10K1234"; a one-character serial is kept whole, so it is never
        // emptied.
        if (serial.size() > 1 && std::isalpha(static_cast<unsigned char>(serial.back())))
            serial.pop_back();
        ids.serialNumber = serial;
    }
    // A fresh empty UsbIds is returned, so a serial number found without both ids is dropped too.
    if (ids.vendorId.empty() || ids.productId.empty())
        return {};
    return ids;
}

} // namespace serial
