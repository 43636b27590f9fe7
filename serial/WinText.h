#pragma once
// Text between the program (UTF-8) and the Windows wide-character API, and
// the system's words for an error code.

#include "serial/WinApi.h"

#include <string>

namespace serial {

std::wstring wideFromUtf8(const std::string& text);
std::string utf8FromWide(const std::wstring& text);
// As FormatMessage gives it, without the closing full stop and line end,
// so that it reads like the POSIX system's words; the number where the
// system has no words.
std::string systemMessage(DWORD error);

} // namespace serial
