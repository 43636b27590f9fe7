#pragma once
// What the Windows files share: paths and texts as UTF-16 at the system's
// wide calls and UTF-8 everywhere else, and a system error as the errno
// value the portable code and its messages know. Windows only.

#include <string>

namespace common {

std::wstring wideText(const std::string& utf8);
std::string utf8Text(const std::wstring& wide);
std::string utf8Text(const wchar_t* wide);

// The errno value of a Windows error code (GetLastError()). A missing name
// whose path leads through a file, which Windows reports as "not found",
// is ENOTDIR as on POSIX when path is given.
int errnoOfSystemError(unsigned long error, const std::string& path = {});

} // namespace common
