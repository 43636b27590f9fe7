/*
 * Opens files on Windows through CreateFileW with wide names and hands each handle to the C
 * runtime as a binary descriptor, so the rest of the program uses the same descriptor calls as on
 * Posix. Each open first refuses reserved device names and checks the attributes at the name.
 * After opening, keepRegular checks the kind of the handle again, since the name can change in
 * between. keepRegular closes the handle itself on every failure; once _open_osfhandle succeeds,
 * closing the descriptor closes the handle.
 */
#include "common/SafeFile.h"

#include "common/PathNames.h"
#include "common/WindowsText.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <utility>
#include <windows.h>

namespace common {

namespace {

// Lets other processes read, write, rename or delete the file while it is open here.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
const char* const LinkRefused = "it is a symbolic link, which is not written through";

// Turns GetLastError, together with the path, into an errno through errnoOfSystemError, and makes
// that the failure of an OpenedFile.
OpenedFile lastSystemFailure(const std::string& path)
{
    return openFailed(errnoOfSystemError(::GetLastError(), path));
}

FileKind kindOfHandle(HANDLE handle)
{
    // Character handles count as devices and pipes as FIFOs. Only disk handles go on to the
    // attribute check, and a failed query gives Other.
    switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR: return FileKind::Device;
    case FILE_TYPE_PIPE: return FileKind::Fifo;
    case FILE_TYPE_DISK: break;
    default: return FileKind::Other;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info))
        return FileKind::Other;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return FileKind::Directory;
    // A handle opened on the reparse point itself, as openForAppending does, carries this
    // attribute and is refused as a link.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return FileKind::SymbolicLink;
    return FileKind::Regular;
}

// The handle as a binary C library descriptor, or why it is not a regular
// file: the name may have changed between the check and the open.
OpenedFile keepRegular(HANDLE handle, int flags)
{
    // Until _open_osfhandle succeeds, nothing else owns the handle, so each refusal here closes
    // it.
    const FileKind kind = kindOfHandle(handle);
    if (kind != FileKind::Regular) {
        ::CloseHandle(handle);
        return openRefused(kind == FileKind::SymbolicLink ? LinkRefused : notAFile(kind));
    }
    // The flags tell the C runtime how the handle was opened; with _O_APPEND, each _write goes to
    // the end of the file.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (fd < 0) {
        // errno is read first, before CloseHandle runs.
        const int error = errno;
        ::CloseHandle(handle);
        return openFailed(error);
    }
    ::_setmode(fd, _O_BINARY);
    OpenedFile result;
    result.fd = UniqueFd(fd);
    return result;
}

} // namespace

OpenedFile openForReading(const std::string& path)
{
    // Opening a device would reach it (a serial port's lines move).
    if (isWindowsDeviceName(path))
        return openRefused(notAFile(FileKind::Device));
    const std::wstring name = wideText(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    // A missing name fails here, before CreateFileW, with the system's error for that path.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return lastSystemFailure(path);
    // Only directories are refused by attribute; other kinds are caught after the open by
    // kindOfHandle.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return openRefused(notAFile(FileKind::Directory));
    // OPEN_EXISTING means reading never creates a file.
    const HANDLE handle =
        ::CreateFileW(name.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return lastSystemFailure(path);
    return keepRegular(handle, _O_RDONLY);
}

OpenedFile openForAppending(const std::string& path)
{
    if (isWindowsDeviceName(path))
        return openRefused(notAFile(FileKind::Device));
    const std::wstring name = wideText(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    // A reparse point at the name is refused before the open, just as a symbolic link is on Posix.
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return openRefused(LinkRefused);
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return openRefused(notAFile(FileKind::Directory));
    } else if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
        // Only a missing file may go on to be created; any other failure to read the attributes is
        // reported.
        return lastSystemFailure(path);
    }
    // Read as well where allowed, so that an appender can see how the file
    // ends; a link put at the name since the check is opened, not followed.
    constexpr DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    // OPEN_ALWAYS opens the file, or creates it when it is missing.
    HANDLE handle =
        ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr, OPEN_ALWAYS, flags, nullptr);
    // When read and write access together is denied, write access alone is tried.
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED)
        handle = ::CreateFileW(name.c_str(), GENERIC_WRITE, ShareAll, nullptr, OPEN_ALWAYS, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return lastSystemFailure(path);
    // On the append path, _O_APPEND is the only flag passed to the C runtime.
    return keepRegular(handle, _O_APPEND);
}

std::ptrdiff_t readSome(int fd, void* buffer, std::size_t size)
{
    // Counts are capped at INT_MAX, because _read takes an unsigned count and returns an int. A
    // larger request gets a short count, and readSmallFile's loop reads the rest.
    return ::_read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}

std::ptrdiff_t writeSome(int fd, const void* data, std::size_t size)
{
    return ::_write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}

int closeFd(int fd)
{
    return ::_close(fd);
}

std::string roomToWrite(int fd)
{
    // Not known where the system does not tell: the write will tell.
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    wchar_t file[MAX_PATH * 4];
    // GetFinalPathNameByHandleW returns 0 on failure, or the size it needs when the buffer is too
    // small. Both cases leave the room unknown.
    const DWORD length = ::GetFinalPathNameByHandleW(handle, file, MAX_PATH * 4, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= MAX_PATH * 4)
        return {};
    wchar_t volume[MAX_PATH * 4];
    if (!::GetVolumePathNameW(file, volume, MAX_PATH * 4))
        return {};
    ULARGE_INTEGER available{};
    ULARGE_INTEGER total{};
    if (!::GetDiskFreeSpaceExW(volume, &available, &total, nullptr))
        return {};
    // A volume counts as full only when its size is known and nothing is available. The message is
    // ENOSPC's text, as on Posix.
    if (available.QuadPart == 0 && total.QuadPart > 0)
        return std::strerror(ENOSPC);
    return {};
}

} // namespace common
