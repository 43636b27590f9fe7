/*
 * Builds a random version 4 UUID: sixteen bytes are filled from std::random_device, the version
 * and variant bits are forced, and the bytes are written as 32 lower-case hex digits in groups of
 * 8-4-4-4-12.
 */
#include "jobs/RecordId.h"

#include <array>
#include <cstdint>
#include <random>

std::string NewRecordId()
{
    std::random_device random;
    std::array<uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        // Each word fills four bytes, lowest byte first.
        const uint32_t word = random();
        for (std::size_t j = 0; j < 4; ++j)
            bytes[i + j] = static_cast<uint8_t>(word >> (8 * j));
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 split the bytes into groups of 4, 2, 2, 2 and 6.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}
