#include "firmware/FileHandle.h"

#include "firmware/FileError.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace firmware {

namespace {

// A kind of file that is neither read nor written through, in words; null
// for a regular file or a symbolic link.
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

void requireRegularInput(const std::string& path, mode_t mode)
{
    if (S_ISREG(mode))
        return;
    const char* kind = unusableKind(mode);
    throw FileError("open", path, kind ? std::string("it is ") + kind + ", not a file" : "it is not a regular file");
}

// Keeps the temporary name within the system's limit on a name's length.
constexpr std::size_t KeptNameLength = 200;

std::string temporaryName(const std::string& prefix)
{
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof Letters - 2);
    std::string name = prefix;
    for (int i = 0; i < 6; ++i)
        name += Letters[pick(random)];
    return name;
}

} // namespace

void CheckInputFile(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw FileError::fromErrno("open", path, errno);
    requireRegularInput(path, info.st_mode);
}

void AppendWhole(const std::string& path, const std::string& text)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        if (const char* kind = unusableKind(info.st_mode))
            throw FileError("write", path, std::string("it is ") + kind);
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        throw FileError::fromErrno("write", path, errno);
    FileHandle file(fd, path);
    ssize_t written = 0;
    do
        written = ::write(fd, text.data(), text.size());
    while (written < 0 && errno == EINTR);
    if (written < 0)
        throw FileError::fromErrno("write", path, errno);
    if (static_cast<std::size_t>(written) != text.size())
        throw FileError("write", path, "only part of the line could be written (the disk may be full)");
    file.close();
}

FileHandle::~FileHandle()
{
    closeQuietly();
}

FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_))
{
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other) {
        closeQuietly();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

FileHandle FileHandle::openForReading(const std::string& path)
{
    // The check comes before the open, which would wait for a writer of a
    // FIFO; O_NONBLOCK and the second check cover a FIFO put there between.
    CheckInputFile(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw FileError::fromErrno("open", path, errno);
    FileHandle file(fd, path);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw FileError::fromErrno("open", path, errno);
    requireRegularInput(path, info.st_mode);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        throw FileError::fromErrno("open", path, errno);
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

std::string FileHandle::readAll()
{
    std::string text;
    char block[4096];
    while (const std::size_t got = read(block, sizeof block))
        text.append(block, got);
    return text;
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
    writeLoop(data, size,
              [this](const char* next, std::size_t left, std::uint64_t) { return ::write(fd_, next, left); });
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

void FileHandle::closeQuietly() noexcept
{
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

OutputFile::OutputFile(const std::string& path)
{
    if (path.empty())
        throw FileError::fromErrno("create", path, ENOENT);
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        if (const char* kind = unusableKind(info.st_mode))
            throw FileError("create", path, std::string("it is ") + kind);
    } else if (errno != ENOENT) {
        throw FileError::fromErrno("create", path, errno);
    }
    const std::size_t nameStart = path.rfind('/') + 1; // 0 without a '/'
    const std::string prefix = path.substr(0, nameStart) + "." + path.substr(nameStart, KeptNameLength) + ".";
    for (int attempt = 1;; ++attempt) {
        std::string candidate = temporaryName(prefix);
        // O_EXCL: a name that someone else made meanwhile is never written.
        const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file_ = FileHandle(fd, path);
            temporaryPath_ = std::move(candidate);
            if (::fstat(fd, &info) == 0) {
                device_ = info.st_dev;
                inode_ = info.st_ino;
            }
            return;
        }
        if (errno != EEXIST || attempt == 100)
            throw FileError::fromErrno("create", path, errno);
    }
}

OutputFile::~OutputFile()
{
    discard();
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : file_(std::move(other.file_)), temporaryPath_(std::exchange(other.temporaryPath_, {})), device_(other.device_),
      inode_(other.inode_)
{
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept
{
    if (this != &other) {
        discard();
        file_ = std::move(other.file_);
        temporaryPath_ = std::exchange(other.temporaryPath_, {});
        device_ = other.device_;
        inode_ = other.inode_;
    }
    return *this;
}

void OutputFile::commit()
{
    if (temporaryPath_.empty())
        return;
    try {
        file_.close();
        if (::rename(temporaryPath_.c_str(), file_.path().c_str()) != 0)
            throw FileError::fromErrno("create", file_.path(), errno);
    } catch (...) {
        discard();
        throw;
    }
    temporaryPath_.clear();
}

void OutputFile::discard() noexcept
{
    file_.closeQuietly();
    if (temporaryPath_.empty())
        return;
    // Only the file made here, not one that took its name since.
    struct stat info {};
    if (::lstat(temporaryPath_.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == device_ &&
        info.st_ino == inode_)
        ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
}

} // namespace firmware
