#include "common/SafeFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace common {

namespace {

OpenedFile refused(std::string reason)
{
    OpenedFile result;
    result.failure = std::move(reason);
    return result;
}

OpenedFile systemFailure(int errorNumber)
{
    OpenedFile result = refused(std::strerror(errorNumber));
    result.errorNumber = errorNumber;
    return result;
}

std::string notAFile(const char* kind)
{
    return std::string("it is ") + kind + ", not a file";
}

// The descriptor as a regular file in blocking mode, or why it is not one:
// the name may have changed between the check and the open.
OpenedFile keepRegular(int fd)
{
    OpenedFile result;
    result.fd = UniqueFd(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return systemFailure(errno);
    if (!S_ISREG(info.st_mode)) {
        const char* kind = unusableKind(info.st_mode);
        return refused(kind ? notAFile(kind) : "it is not a regular file");
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return systemFailure(errno);
    return result;
}

} // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

int UniqueFd::release() noexcept
{
    return std::exchange(fd_, -1);
}

void UniqueFd::reset() noexcept
{
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

// A name below a plain file cannot be there either.
bool OpenedFile::missing() const
{
    return errorNumber == ENOENT || errorNumber == ENOTDIR;
}

bool SmallFile::missing() const
{
    return errorNumber == ENOENT || errorNumber == ENOTDIR;
}

const char* unusableKind(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return nullptr;
}

OpenedFile openForReading(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return systemFailure(errno);
    if (!S_ISREG(info.st_mode)) {
        const char* kind = unusableKind(info.st_mode);
        return refused(kind ? notAFile(kind) : "it is not a regular file");
    }
    // O_NONBLOCK: a FIFO put at the name since the check does not wait.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return systemFailure(errno);
    return keepRegular(fd);
}

OpenedFile openForAppending(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode))
            return refused("it is a symbolic link, which is not written through");
        if (const char* kind = unusableKind(info.st_mode))
            return refused(notAFile(kind));
    } else if (errno != ENOENT) {
        return systemFailure(errno);
    }
    // Read as well where allowed, so that an appender can see how the file ends.
    constexpr int flags = O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(path.c_str(), O_RDWR | flags, 0666);
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.c_str(), O_WRONLY | flags, 0666);
    if (fd < 0) {
        if (errno == ELOOP)
            return refused("it is a symbolic link, which is not written through");
        if (errno == ENXIO)
            return refused(notAFile("a FIFO"));
        return systemFailure(errno);
    }
    return keepRegular(fd);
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

SmallFile readSmallFile(const std::string& path, std::size_t maxBytes)
{
    SmallFile result;
    OpenedFile file = openForReading(path);
    if (!file.ok()) {
        result.failure = file.failure;
        result.errorNumber = file.errorNumber;
        return result;
    }
    result.text.resize(maxBytes + 1);
    std::size_t filled = 0;
    while (filled < result.text.size()) {
        const ssize_t got = ::read(file.fd.get(), result.text.data() + filled, result.text.size() - filled);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.errorNumber = errno;
            result.failure = std::strerror(errno);
            result.text.clear();
            return result;
        }
        filled += static_cast<std::size_t>(got);
    }
    if (filled > maxBytes) {
        result.text.clear();
        result.failure = "it is larger than " + std::to_string(maxBytes) + " bytes, too large for a settings file";
        return result;
    }
    result.text.resize(filled);
    return result;
}

} // namespace common
