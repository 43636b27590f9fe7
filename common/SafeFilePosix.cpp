#include "common/SafeFile.h"

#include "common/FileKindPosix.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace common {

namespace {

// The descriptor as a regular file in blocking mode, or why it is not one:
// the name may have changed between the check and the open.
OpenedFile keepRegular(int fd)
{
    OpenedFile result;
    result.fd = UniqueFd(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return openFailed(errno);
    if (!S_ISREG(info.st_mode))
        return openRefused(notAFile(fileKindOfMode(info.st_mode)));
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return openFailed(errno);
    return result;
}

} // namespace

FileKind fileKindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Directory;
    if (S_ISFIFO(mode))
        return FileKind::Fifo;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileKind::Device;
    if (S_ISLNK(mode))
        return FileKind::SymbolicLink;
    return FileKind::Other;
}

OpenedFile openForReading(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return openFailed(errno);
    if (!S_ISREG(info.st_mode))
        return openRefused(notAFile(fileKindOfMode(info.st_mode)));
    // O_NONBLOCK: a FIFO put at the name since the check does not wait.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return openFailed(errno);
    return keepRegular(fd);
}

OpenedFile openForAppending(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode))
            return openRefused("it is a symbolic link, which is not written through");
        const FileKind kind = fileKindOfMode(info.st_mode);
        if (unusableKind(kind))
            return openRefused(notAFile(kind));
    } else if (errno != ENOENT) {
        return openFailed(errno);
    }
    // Read as well where allowed, so that an appender can see how the file ends.
    constexpr int flags = O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(path.c_str(), O_RDWR | flags, 0666);
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.c_str(), O_WRONLY | flags, 0666);
    if (fd < 0) {
        if (errno == ELOOP)
            return openRefused("it is a symbolic link, which is not written through");
        if (errno == ENXIO)
            return openRefused(notAFile(FileKind::Fifo));
        return openFailed(errno);
    }
    return keepRegular(fd);
}

std::ptrdiff_t readSome(int fd, void* buffer, std::size_t size)
{
    return ::read(fd, buffer, size);
}

std::ptrdiff_t writeSome(int fd, const void* data, std::size_t size)
{
    return ::write(fd, data, size);
}

int closeFd(int fd)
{
    return ::close(fd);
}

std::string roomToWrite(int fd)
{
    struct statvfs room {};
    if (::fstatvfs(fd, &room) != 0)
        return {}; // not known: the write will tell
    if (room.f_bavail == 0 && room.f_blocks > 0)
        return std::strerror(ENOSPC);
    return {};
}

} // namespace common
