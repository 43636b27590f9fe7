#include "firmware/FileHandle.h"

#include "firmware/FileError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace firmware {

FileHandle::~FileHandle()
{
    closeQuietly();
}

FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      created_(std::exchange(other.created_, false)),
      device_(other.device_),
      inode_(other.inode_)
{
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other) {
        closeQuietly();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        created_ = std::exchange(other.created_, false);
        device_ = other.device_;
        inode_ = other.inode_;
    }
    return *this;
}

FileHandle FileHandle::openForReading(const std::string& path)
{
    FileHandle file;
    file.path_ = path;
    file.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd_ < 0)
        throw FileError::fromErrno("open", path, errno);
    return file;
}

FileHandle FileHandle::create(const std::string& path)
{
    FileHandle file;
    file.path_ = path;
    file.fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file.fd_ < 0)
        throw FileError::fromErrno("create", path, errno);
    struct stat info {};
    if (::fstat(file.fd_, &info) == 0 && S_ISREG(info.st_mode)) {
        file.created_ = true;
        file.device_ = info.st_dev;
        file.inode_ = info.st_ino;
    }
    return file;
}

std::uint64_t FileHandle::size() const
{
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        throw FileError::fromErrno("read", path_, errno);
    return static_cast<std::uint64_t>(info.st_size);
}

std::size_t FileHandle::read(void* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw FileError::fromErrno("read", path_, errno);
    }
}

std::size_t FileHandle::readAt(void* buffer, std::size_t size, std::uint64_t offset)
{
    auto* next = static_cast<char*>(buffer);
    std::size_t total = 0;
    while (total < size) {
        const ssize_t got = ::pread(fd_, next + total, size - total, static_cast<off_t>(offset + total));
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileError::fromErrno("read", path_, errno);
        }
        total += static_cast<std::size_t>(got);
    }
    return total;
}

template <class Write> void FileHandle::writeLoop(const void* data, std::size_t size, Write write)
{
    auto* next = static_cast<const char*>(data);
    std::uint64_t written = 0;
    while (size > 0) {
        const ssize_t done = write(next, size, written);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            throw FileError::fromErrno("write", path_, errno);
        }
        next += done;
        size -= static_cast<std::size_t>(done);
        written += static_cast<std::uint64_t>(done);
    }
}

void FileHandle::writeAll(const void* data, std::size_t size)
{
    writeLoop(data, size, [this](const char* next, std::size_t left, std::uint64_t) {
        return ::write(fd_, next, left);
    });
}

void FileHandle::writeAt(const void* data, std::size_t size, std::uint64_t offset)
{
    writeLoop(data, size, [this, offset](const char* next, std::size_t left, std::uint64_t written) {
        return ::pwrite(fd_, next, left, static_cast<off_t>(offset + written));
    });
}

void FileHandle::close()
{
    if (fd_ < 0)
        return;
    const int fd = std::exchange(fd_, -1);
    // The descriptor is gone even when close fails, so EINTR is not retried.
    if (::close(fd) != 0 && errno != EINTR)
        throw FileError::fromErrno("close", path_, errno);
}

void FileHandle::removeCreated() noexcept
{
    closeQuietly();
    if (!created_)
        return;
    created_ = false;
    struct stat info {};
    if (::lstat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == device_
        && info.st_ino == inode_)
        ::unlink(path_.c_str());
}

void FileHandle::closeQuietly() noexcept
{
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

} // namespace firmware
