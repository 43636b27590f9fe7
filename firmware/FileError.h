#pragma once
// Errors of the firmware preparation that the user sees in a message box:
// each one names the file and what went wrong with it.

#include <stdexcept>
#include <string>

namespace firmware {

// A failed create, open, read, write or close. The message reads
// "Cannot <action> <file>: <reason>", the reason being the system's text.
struct FileError : std::runtime_error {
    FileError(const std::string& action, const std::string& fileName, const std::string& reason);

    // The reason is the system's text for errorNumber (an errno value).
    static FileError fromErrno(const std::string& action, const std::string& fileName, int errorNumber);

    std::string fileName;
    std::string reason;
};

} // namespace firmware
