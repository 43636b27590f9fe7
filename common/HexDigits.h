#pragma once
// Hexadecimal digits of either case, decoded through a table: the reader
// decodes millions of them per image.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace common {

// Digit values, -1 for a character that is not a hexadecimal digit.
inline constexpr std::array<std::int8_t, 256> HexDigitValues = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (int c = '0'; c <= '9'; ++c)
        values[c] = static_cast<std::int8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) {
        values[c] = static_cast<std::int8_t>(c - 'A' + 10);
        values[c - 'A' + 'a'] = static_cast<std::int8_t>(c - 'A' + 10);
    }
    return values;
}();

inline int hexDigitValue(char c)
{
    return HexDigitValues[static_cast<unsigned char>(c)];
}

// The byte written as two digits at text, or -1 if either is not a digit.
inline int hexByteValue(const char* text)
{
    const int high = hexDigitValue(text[0]);
    const int low = hexDigitValue(text[1]);
    return (high | low) < 0 ? -1 : (high << 4) | low;
}

inline constexpr char UpperHexDigits[] = "0123456789ABCDEF";

// A field of digits as it stands, in quotes, for an error message; bytes
// that do not print are escaped so the message stays one readable line.
inline std::string quotedField(std::string_view field)
{
    std::string text = "'";
    for (const char c : field) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            text += "\\x";
            text += UpperHexDigits[byte >> 4];
            text += UpperHexDigits[byte & 0x0F];
        }
    }
    return text + "'";
}

} // namespace common
