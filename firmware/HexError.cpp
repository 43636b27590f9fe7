/*
 * Builds the HexError message from file, line and description, and keeps each part apart for
 * callers.
 */
#include "firmware/HexError.h"

namespace firmware {

HexError::HexError(const std::string& fileName, int lineNumber, const std::string& description)
    : std::runtime_error(fileName + " line " + std::to_string(lineNumber) + ": " + description), fileName(fileName),
      lineNumber(lineNumber), description(description)
{
}

} // namespace firmware
