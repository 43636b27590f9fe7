#pragma once
// The port kept between runs in the program directory's settings file, read
// without a job: the window's opening screen and the command line's default
// port read it the same way.

#include <optional>
#include <string>

// The settings file that keeps the last port and baud rate.
inline constexpr const char* PortSettingsFileName = "commsUP.txt";
// The port the opening screen shows when the file keeps none.
inline constexpr const char* FirstPortText = "1";

// The port of the file's last line: a typed device path whole, a port number
// by its first character, empty for anything else (which no port answers
// to). Nothing for a file without a line.
std::optional<std::string> SavedPortIn(const std::string& settingsText);
