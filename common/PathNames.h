#pragma once
// Paths are UTF-8 text inside the program. Splitting one into its folder
// and file name, or joining a name to a folder, follows the platform's
// rules: '/' separates everywhere; on Windows '\' does too, "C:" names a
// drive and "\\server\share" a share.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace common {

enum class PathStyle { Posix, Windows };

// The rules of the system the program runs on.
PathStyle platformPathStyle();

bool isPathSeparator(char c, PathStyle style = platformPathStyle());

// Where the last component of path starts: after its last separator, or
// after the drive of "C:fw.h86"; 0 for a bare name.
std::size_t fileNameStart(std::string_view path, PathStyle style = platformPathStyle());

// A path whose place does not depend on the folder it would be joined to:
// "/x", and on Windows "C:\x", "C:x", "\x" and "\\server\share\x".
bool isAbsolutePath(std::string_view path, PathStyle style = platformPathStyle());

// folder with a separator at its end, as the program's folders are kept
// ('/', or '\' on Windows); empty stays empty.
std::string withSeparator(std::string folder, PathStyle style = platformPathStyle());

// name inside folder; name alone when folder is empty or name is absolute.
std::string joinPath(const std::string& folder, const std::string& name, PathStyle style = platformPathStyle());

// A name Windows keeps for a device in every folder: CON, PRN, AUX, NUL,
// COM1-COM9 and LPT1-LPT9, in any case, with any extension and trailing
// dots or spaces ("nul.txt", "COM1.h86", "dir\AUX.bin"); or a path in its
// namespace of devices ("\\.\COM10"). Checked on every platform, so that
// the rule is tested everywhere; only Windows refuses them.
bool isWindowsDeviceName(std::string_view path);

// A std::filesystem path of UTF-8 text, and the UTF-8 text of one: made
// from a plain std::string, a path on Windows would read the ANSI code page.
std::filesystem::path fsPath(const std::string& utf8);
std::string utf8Text(const std::filesystem::path& path);

} // namespace common
