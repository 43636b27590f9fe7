#include "firmware/FileHandle.h"

#include "firmware/FileError.h"
#include "common/FileKindPosix.h"
#include "common/SafeFile.h"
#include "firmware/TemporaryName.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <dirent.h>
#include <memory>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace firmware {

namespace {

void requireRegularInput(const std::string& path, mode_t mode)
{
    if (!S_ISREG(mode))
        throw FileError("open", path, common::notAFile(common::fileKindOfMode(mode)));
}

FileError openFailure(const char* action, const std::string& path, const common::OpenedFile& file)
{
    return FileError(action, path, file.failure);
}

FileIdentity identityOf(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return identityOf(a) == identityOf(b);
}

// A temporary file is in use while its maker holds a lock on it; the lock
// goes with the maker, however it ends. Takes the lock, or tells that
// someone holds it.
bool lockExclusively(int fd)
{
    int result = 0;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// Removes the temporary files of path that a run killed before it could
// remove them left behind: ours by name and owner, and locked by no one.
void removeStaleTemporaries(const TemporaryNaming& naming)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(naming.folder().empty() ? "." : naming.folder().c_str()),
                                            ::closedir);
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!naming.isOurs(entry->d_name))
            continue;
        const std::string candidate = naming.folder() + entry->d_name;
        struct stat named {};
        if (::lstat(candidate.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != ::geteuid())
            continue;
        common::UniqueFd file(::open(candidate.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
        struct stat opened {};
        if (!file.valid() || ::fstat(file.get(), &opened) != 0 || !sameFile(named, opened) ||
            !lockExclusively(file.get()))
            continue;
        // Still the same file under the name, now that it is locked here.
        if (::lstat(candidate.c_str(), &named) == 0 && sameFile(named, opened))
            ::unlink(candidate.c_str());
    }
}

// A new temporary file of path, locked for as long as lock stays open.
common::UniqueFd createTemporary(const std::string& path, const TemporaryNaming& naming, std::string& temporaryPath,
                                 common::UniqueFd& lock, struct stat& info)
{
    for (int attempt = 1;; ++attempt) {
        std::string candidate = naming.fresh();
        // O_EXCL: a name that someone else made meanwhile is never written.
        common::UniqueFd fd(::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd.valid()) {
            if (errno != EEXIST || attempt == 100)
                throw FileError::fromErrno("create", path, errno);
            continue;
        }
        // Another run's clean-up may have taken it for a leftover before
        // the lock: then it is gone, and another name is tried.
        if (!lockExclusively(fd.get()) || ::fstat(fd.get(), &info) != 0 || info.st_nlink == 0) {
            if (attempt == 100)
                throw FileError("create", path, "its temporary file was removed while it was made");
            continue;
        }
        lock = common::UniqueFd(::dup(fd.get()));
        if (!lock.valid())
            throw FileError::fromErrno("create", path, errno);
        temporaryPath = std::move(candidate);
        return fd;
    }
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
    common::OpenedFile opened = common::openForAppending(path);
    if (!opened.ok())
        throw openFailure("write", path, opened);
    FileHandle file(opened.fd.release(), path);
    // A line torn by a crash or a power cut before this run stays a line of
    // its own: this one is never glued onto it.
    std::string whole = text;
    if (const std::uint64_t size = file.size(); size > 0) {
        char last = '\n';
        if (::pread(file.fd_, &last, 1, static_cast<off_t>(size - 1)) == 1 && last != '\n')
            whole.insert(0, 1, '\n');
    }
    ssize_t written = 0;
    do
        written = ::write(file.fd_, whole.data(), whole.size());
    while (written < 0 && errno == EINTR);
    const int writeError = errno;
    if (written >= 0 && static_cast<std::size_t>(written) != whole.size()) {
        // Part of a line is worse than none: the file ends on a whole line
        // again, so the next line is not glued onto the fragment.
        const off_t end = ::lseek(file.fd_, 0, SEEK_CUR);
        if (end >= written)
            (void)::ftruncate(file.fd_, end - written);
        throw FileError("write", path, "only part of the line could be written (the disk may be full)");
    }
    if (written < 0)
        throw FileError::fromErrno("write", path, writeError);
    // Each line is on the disk before the next unit starts.
    if (::fdatasync(file.fd_) != 0 && errno != EINVAL)
        throw FileError::fromErrno("write", path, errno);
    file.close();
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
        if (const char* kind = common::unusableKind(common::fileKindOfMode(info.st_mode)))
            throw FileError("create", path, std::string("it is ") + kind);
    } else if (errno != ENOENT) {
        throw FileError::fromErrno("create", path, errno);
    }
    const TemporaryNaming naming(path);
    removeStaleTemporaries(naming);
    file_ = FileHandle(createTemporary(path, naming, temporaryPath_, lock_, info).release(), path);
    identity_ = identityOf(info);
}

void OutputFile::putInPlace()
{
    if (::rename(temporaryPath_.c_str(), file_.path().c_str()) != 0)
        throw FileError::fromErrno("create", file_.path(), errno);
    temporaryPath_.clear();
}

namespace {

// A second name for the file at path while a new one takes its place, so
// that it can be put back; none when there is no earlier file or the file
// system has no second names. Locked like a temporary file, so that the
// clean-up of another run leaves it alone; removed when it goes.
class EarlierFile {
public:
    explicit EarlierFile(const std::string& path) : path_(path)
    {
        if (::lstat(path.c_str(), &info_) != 0 || !S_ISREG(info_.st_mode))
            return;
        const TemporaryNaming naming(path);
        for (int attempt = 0; attempt < 100 && backup_.empty(); ++attempt) {
            std::string candidate = naming.fresh();
            if (::link(path.c_str(), candidate.c_str()) == 0)
                backup_ = std::move(candidate);
            else if (errno != EEXIST)
                return;
        }
        if (backup_.empty())
            return;
        lock_ = common::UniqueFd(::open(backup_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
        struct stat opened {};
        if (!lock_.valid() || ::fstat(lock_.get(), &opened) != 0 || !sameFile(opened, info_) ||
            !lockExclusively(lock_.get()))
            removeBackup();
    }
    ~EarlierFile() { removeBackup(); }
    EarlierFile(const EarlierFile&) = delete;
    EarlierFile& operator=(const EarlierFile&) = delete;

    // Puts the earlier file back under its name; true when there was one.
    bool restore() noexcept
    {
        if (backup_.empty() || ::rename(backup_.c_str(), path_.c_str()) != 0)
            return false;
        backup_.clear();
        return true;
    }

private:
    void removeBackup() noexcept
    {
        // Only the second name made here: the earlier file's own.
        struct stat named {};
        if (!backup_.empty() && ::lstat(backup_.c_str(), &named) == 0 && sameFile(named, info_))
            ::unlink(backup_.c_str());
        backup_.clear();
        lock_.reset();
    }

    std::string path_;
    std::string backup_;
    common::UniqueFd lock_;
    struct stat info_ {}; // of the earlier file
};

} // namespace

void CommitTogether(OutputFile& first, OutputFile& second)
{
    if (first.temporaryPath_.empty()) {
        second.commit();
        return;
    }
    try {
        first.file_.close();
        second.file_.close();
    } catch (...) {
        first.discard();
        second.discard();
        throw;
    }
    EarlierFile earlier(first.path());
    try {
        first.putInPlace();
    } catch (...) {
        first.discard();
        second.discard();
        throw;
    }
    try {
        second.putInPlace();
    } catch (...) {
        // The new first file goes again, and the earlier one, if any, is
        // back: the earlier pair stays as it was.
        if (!earlier.restore()) {
            struct stat info {};
            if (::lstat(first.path().c_str(), &info) == 0 && identityOf(info) == first.identity_)
                ::unlink(first.path().c_str());
        }
        first.lock_.reset();
        second.discard();
        throw;
    }
    first.lock_.reset();
    second.lock_.reset();
}

void OutputFile::discard() noexcept
{
    file_.closeQuietly();
    if (temporaryPath_.empty()) {
        lock_.reset();
        return;
    }
    // Only the file made here, not one that took its name since.
    struct stat info {};
    if (::lstat(temporaryPath_.c_str(), &info) == 0 && S_ISREG(info.st_mode) && identityOf(info) == identity_)
        ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
    lock_.reset();
}

} // namespace firmware
