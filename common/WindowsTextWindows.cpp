/*
 * Converts texts between UTF-8 and UTF-16 with the two-pass Windows calls: the first pass asks for
 * the length and the second fills a buffer of exactly that size. It also maps Windows error codes
 * to errno values. For the not-found family it walks up the path's folders, so that a name whose
 * path leads through a file counts as ENOTDIR rather than ENOENT.
 */
#include "common/WindowsText.h"

#include "common/PathNames.h"

#include <cerrno>
#include <windows.h>

namespace common {

std::wstring wideText(const std::string& utf8)
{
    // An empty text returns at once, so the conversion calls never get a length of zero.
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(utf8.size());
    // With an explicit byte count and no buffer, the call returns the number of UTF-16 units
    // needed, with no terminator counted: the 2-byte "é" gives 1.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string utf8Text(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int size = static_cast<int>(wide.size());
    // The same query in the other direction gives the number of UTF-8 bytes, so the string is
    // sized exactly.
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::string utf8Text(const wchar_t* wide)
{
    return wide ? utf8Text(std::wstring(wide)) : std::string();
}

namespace {

// A folder on the way to path that is a file instead.
bool leadsThroughAFile(const std::string& path)
{
    // The folders are checked from the nearest one upward, each pass stepping to the parent of the
    // folder just checked.
    for (std::size_t end = fileNameStart(path); end > 1; end = fileNameStart(path.substr(0, end - 1))) {
        const std::string folder = path.substr(0, end - 1);
        // An empty prefix or a drive prefix ending in ':' ends the walk without a verdict.
        if (folder.empty() || folder.back() == ':')
            return false;
        const DWORD attributes = ::GetFileAttributesW(wideText(folder).c_str());
        // The first folder that exists decides the answer, and nearer missing folders are skipped;
        // true only when it is not a directory.
        if (attributes != INVALID_FILE_ATTRIBUTES)
            return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }
    return false;
}

} // namespace

int errnoOfSystemError(unsigned long error, const std::string& path)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    // ENOTDIR only when a path is given and a folder on its way turns out to be a file.
    case ERROR_INVALID_DRIVE: return !path.empty() && leadsThroughAFile(path) ? ENOTDIR : ENOENT;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER: return EINVAL;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    // Any code not listed here becomes EIO.
    default: return EIO;
    }
}

} // namespace common
