#pragma once
// A line of Intel HEX input that the reader cannot use.

#include <stdexcept>
#include <string>

namespace firmware {

// The message reads "<file> line <n>: <description>", for example
// "Firmware.h86 line 12: byte count 'G1' is not hexadecimal".
struct HexError : std::runtime_error {
    HexError(const std::string& fileName, int lineNumber, const std::string& description);

    std::string fileName;
    int lineNumber; // from 1
    std::string description;
};

// A fault that the digit rules alone would let through and that forcing
// the conversion does let through.
struct HexCheckError : HexError {
    using HexError::HexError;
};

} // namespace firmware
