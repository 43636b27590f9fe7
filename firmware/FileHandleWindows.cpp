#include "firmware/FileHandle.h"

#include "common/PathNames.h"
#include "common/SafeFile.h"
#include "common/WindowsText.h"
#include "firmware/FileError.h"
#include "firmware/TemporaryName.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <optional>
#include <utility>
#include <windows.h>

namespace firmware {

namespace {

// Every handle lets others read, write, rename and remove the file: a
// rename over a name, or the removal of a leftover, then never fails for a
// handle that merely looks at it.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Windows locks byte ranges, and a locked range cannot be written through
// any other handle: the lock that marks a temporary file as in use lies far
// beyond any data, so that its maker's own writes never meet it.
constexpr ULONGLONG InUseLockOffset = ULONGLONG{1} << 62;

class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept
    {
        if (this != &other) {
            reset();
            handle_ = other.release();
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    HANDLE release() noexcept { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    void reset() noexcept
    {
        if (valid())
            ::CloseHandle(release());
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

FileError systemError(const char* action, const std::string& path, DWORD error)
{
    return FileError::fromErrno(action, path, common::errnoOfSystemError(error, path));
}

FileError lastSystemError(const char* action, const std::string& path)
{
    return systemError(action, path, ::GetLastError());
}

HANDLE handleOf(int fd)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// The descriptor of the C library that owns handle from now on.
int descriptorOf(UniqueHandle handle, int flags, const std::string& action, const std::string& path)
{
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), flags);
    if (fd < 0)
        throw FileError::fromErrno(action, path, errno);
    (void)handle.release();
    ::_setmode(fd, _O_BINARY);
    return fd;
}

bool lockExclusively(HANDLE handle)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(InUseLockOffset);
    at.OffsetHigh = static_cast<DWORD>(InUseLockOffset >> 32);
    return ::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

// The identity of a regular file that is not a link; none for anything else.
std::optional<FileIdentity> regularFileIdentity(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// The name itself, a link at it not followed, never a folder.
UniqueHandle openName(const std::string& path, DWORD access)
{
    return UniqueHandle(::CreateFileW(common::wideText(path).c_str(), access, ShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// Removes the very file open as handle, whatever name it has by now.
bool removeOpenFile(HANDLE handle)
{
    FILE_DISPOSITION_INFO remove{};
    remove.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &remove, sizeof remove);
}

// Removes the file at path only when it is the one of that identity.
void removeIfSame(const std::string& path, const FileIdentity& identity) noexcept
{
    const UniqueHandle file = openName(path, DELETE | FILE_READ_ATTRIBUTES);
    if (file.valid() && regularFileIdentity(file.get()) == identity)
        removeOpenFile(file.get());
}

bool removalPending(HANDLE handle)
{
    FILE_STANDARD_INFO info{};
    return ::GetFileInformationByHandleEx(handle, FileStandardInfo, &info, sizeof info) && info.DeletePending;
}

// Removes the temporary files of path that a run killed before it could
// remove them left behind: ours by name, and locked by no one. Each is
// removed through the handle that holds its lock, so no other file that
// took the name meanwhile goes instead.
void removeStaleTemporaries(const TemporaryNaming& naming)
{
    WIN32_FIND_DATAW entry{};
    const std::wstring pattern = common::wideText(naming.folder()) + L"*";
    const std::unique_ptr<void, decltype(&::FindClose)> search(
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0), ::FindClose);
    if (search.get() == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = common::utf8Text(entry.cFileName);
        if (!naming.isOurs(name) ||
            (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            continue;
        const UniqueHandle file = openName(naming.folder() + name, GENERIC_READ | DELETE);
        if (file.valid() && regularFileIdentity(file.get()) && lockExclusively(file.get()))
            removeOpenFile(file.get());
    } while (::FindNextFileW(search.get(), &entry));
}

// A new temporary file of path, locked for as long as lock stays open.
UniqueHandle createTemporary(const std::string& path, const TemporaryNaming& naming, std::string& temporaryPath,
                             common::UniqueFd& lock, FileIdentity& identity)
{
    for (int attempt = 1;; ++attempt) {
        std::string candidate = naming.fresh();
        // CREATE_NEW: a name that someone else made meanwhile is never written.
        UniqueHandle file(::CreateFileW(common::wideText(candidate).c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) {
            const DWORD error = ::GetLastError();
            if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == 100)
                throw systemError("create", path, error);
            continue;
        }
        // The lock on a handle of its own: it stays while the file is closed
        // whole before it takes its name.
        UniqueHandle locked(::ReOpenFile(file.get(), GENERIC_READ, ShareAll, 0));
        if (!locked.valid())
            throw lastSystemError("create", path);
        // Another run's clean-up may have taken it for a leftover before
        // the lock: then it is going, and another name is tried.
        const std::optional<FileIdentity> made = regularFileIdentity(file.get());
        if (!lockExclusively(locked.get()) || !made || removalPending(file.get())) {
            if (attempt == 100)
                throw FileError("create", path, "its temporary file was removed while it was made");
            continue;
        }
        lock = common::UniqueFd(descriptorOf(std::move(locked), _O_RDONLY, "create", path));
        identity = *made;
        temporaryPath = std::move(candidate);
        return file;
    }
}

// The position of fd for one scope, so that a read or write at an offset
// leaves it as it was, as pread and pwrite do.
class KeptPosition {
public:
    explicit KeptPosition(int fd) : fd_(fd), position_(::_telli64(fd)) {}
    ~KeptPosition()
    {
        if (position_ >= 0)
            ::_lseeki64(fd_, position_, SEEK_SET);
    }
    KeptPosition(const KeptPosition&) = delete;
    KeptPosition& operator=(const KeptPosition&) = delete;

private:
    int fd_;
    __int64 position_;
};

unsigned chunk(std::size_t size)
{
    return static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX));
}

} // namespace

void CheckInputFile(const std::string& path)
{
    const common::OpenedFile opened = common::openForReading(path);
    if (!opened.ok())
        throw FileError("open", path, opened.failure);
}

void AppendWhole(const std::string& path, const std::string& text)
{
    common::OpenedFile opened = common::openForAppending(path);
    if (!opened.ok())
        throw FileError("write", path, opened.failure);
    FileHandle file(opened.fd.release(), path);
    // A line torn by a crash or a power cut before this run stays a line of
    // its own: this one is never glued onto it.
    std::string whole = text;
    if (const std::uint64_t size = file.size(); size > 0) {
        char last = '\n';
        if (::_lseeki64(file.fd_, static_cast<__int64>(size - 1), SEEK_SET) >= 0 && ::_read(file.fd_, &last, 1) == 1 &&
            last != '\n')
            whole.insert(0, 1, '\n');
    }
    // Opened to append: the write goes to the end, wherever the read left off.
    const int written = ::_write(file.fd_, whole.data(), chunk(whole.size()));
    const int writeError = errno;
    if (written >= 0 && static_cast<std::size_t>(written) != whole.size()) {
        // Part of a line is worse than none: the file ends on a whole line
        // again, so the next line is not glued onto the fragment.
        const __int64 end = ::_lseeki64(file.fd_, 0, SEEK_CUR);
        if (end >= written)
            (void)::_chsize_s(file.fd_, end - written);
        throw FileError("write", path, "only part of the line could be written (the disk may be full)");
    }
    if (written < 0)
        throw FileError::fromErrno("write", path, writeError);
    // Each line is on the disk before the next unit starts.
    if (!::FlushFileBuffers(handleOf(file.fd_))) {
        if (const DWORD error = ::GetLastError(); error != ERROR_INVALID_FUNCTION && error != ERROR_INVALID_HANDLE)
            throw systemError("write", path, error);
    }
    file.close();
}

std::uint64_t FileHandle::size() const
{
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handleOf(fd_), &size))
        throw lastSystemError("read", path_);
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::size_t FileHandle::read(void* buffer, std::size_t size)
{
    const int got = ::_read(fd_, buffer, chunk(size));
    if (got < 0)
        throw FileError::fromErrno("read", path_, errno);
    return static_cast<std::size_t>(got);
}

std::size_t FileHandle::readAt(void* buffer, std::size_t size, std::uint64_t offset)
{
    const KeptPosition kept(fd_);
    if (::_lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0)
        throw FileError::fromErrno("read", path_, errno);
    auto* next = static_cast<char*>(buffer);
    std::size_t total = 0;
    while (total < size) {
        const std::size_t got = read(next + total, size - total);
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

template <class Write> void FileHandle::writeLoop(const void* data, std::size_t size, Write write)
{
    auto* next = static_cast<const char*>(data);
    std::uint64_t written = 0;
    while (size > 0) {
        const int done = write(next, size, written);
        if (done < 0)
            throw FileError::fromErrno("write", path_, errno);
        next += done;
        size -= static_cast<std::size_t>(done);
        written += static_cast<std::uint64_t>(done);
    }
}

void FileHandle::writeAll(const void* data, std::size_t size)
{
    writeLoop(data, size,
              [this](const char* next, std::size_t left, std::uint64_t) { return ::_write(fd_, next, chunk(left)); });
}

void FileHandle::writeAt(const void* data, std::size_t size, std::uint64_t offset)
{
    const KeptPosition kept(fd_);
    if (::_lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0)
        throw FileError::fromErrno("write", path_, errno);
    writeLoop(data, size,
              [this](const char* next, std::size_t left, std::uint64_t) { return ::_write(fd_, next, chunk(left)); });
}

void FileHandle::close()
{
    if (fd_ < 0)
        return;
    if (::_close(std::exchange(fd_, -1)) != 0)
        throw FileError::fromErrno("close", path_, errno);
}

void FileHandle::closeQuietly() noexcept
{
    if (fd_ >= 0)
        ::_close(std::exchange(fd_, -1));
}

OutputFile::OutputFile(const std::string& path)
{
    if (path.empty())
        throw FileError::fromErrno("create", path, ENOENT);
    if (common::isWindowsDeviceName(path))
        throw FileError("create", path, "it is a device");
    const DWORD attributes = ::GetFileAttributesW(common::wideText(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // A link at the name, to a folder or not, is replaced.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            throw FileError("create", path, "it is a directory");
    } else if (const DWORD error = ::GetLastError(); error != ERROR_FILE_NOT_FOUND) {
        throw systemError("create", path, error);
    }
    const TemporaryNaming naming(path);
    removeStaleTemporaries(naming);
    UniqueHandle file = createTemporary(path, naming, temporaryPath_, lock_, identity_);
    file_ = FileHandle(descriptorOf(std::move(file), 0, "create", path), path);
}

void OutputFile::putInPlace()
{
    // Windows renames no file that a handle still holds open: the lock goes
    // first, which leaves the file to another run's clean-up for the moment
    // of the rename alone.
    lock_.reset();
    const std::wstring name = common::wideText(file_.path());
    if (!::MoveFileExW(common::wideText(temporaryPath_).c_str(), name.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            throw FileError::fromErrno("create", file_.path(), EISDIR);
        throw systemError("create", file_.path(), error);
    }
    temporaryPath_.clear();
}

namespace {

// A second name for the file at path while a new one takes its place, so
// that it can be put back; none when there is no earlier file or the file
// system has no second names. Unlike on POSIX it is not locked: a handle
// open on it would keep the new file from replacing the earlier one's name.
class EarlierFile {
public:
    explicit EarlierFile(const std::string& path) : path_(path)
    {
        {
            const UniqueHandle earlier = openName(path, FILE_READ_ATTRIBUTES);
            const std::optional<FileIdentity> identity =
                earlier.valid() ? regularFileIdentity(earlier.get()) : std::nullopt;
            if (!identity)
                return;
            identity_ = *identity;
        }
        const TemporaryNaming naming(path);
        for (int attempt = 0; attempt < 100 && backup_.empty(); ++attempt) {
            std::string candidate = naming.fresh();
            if (::CreateHardLinkW(common::wideText(candidate).c_str(), common::wideText(path).c_str(), nullptr))
                backup_ = std::move(candidate);
            else if (const DWORD error = ::GetLastError(); error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS)
                return;
        }
        // The name may have changed between the look and the link.
        const UniqueHandle linked = backup_.empty() ? UniqueHandle() : openName(backup_, FILE_READ_ATTRIBUTES);
        if (!backup_.empty() && (!linked.valid() || regularFileIdentity(linked.get()) != identity_)) {
            backup_.clear();
        }
    }
    ~EarlierFile() { removeBackup(); }
    EarlierFile(const EarlierFile&) = delete;
    EarlierFile& operator=(const EarlierFile&) = delete;

    // Puts the earlier file back under its name; true when there was one.
    bool restore() noexcept
    {
        if (backup_.empty() || !::MoveFileExW(common::wideText(backup_).c_str(), common::wideText(path_).c_str(),
                                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return false;
        backup_.clear();
        return true;
    }

private:
    void removeBackup() noexcept
    {
        // Only the second name made here: the earlier file's own.
        if (!backup_.empty())
            removeIfSame(backup_, identity_);
        backup_.clear();
    }

    std::string path_;
    std::string backup_;
    FileIdentity identity_; // of the earlier file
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
        if (!earlier.restore())
            removeIfSame(first.path(), first.identity_);
        second.discard();
        throw;
    }
}

void OutputFile::discard() noexcept
{
    file_.closeQuietly();
    // Only the file made here, not one that took its name since.
    if (!temporaryPath_.empty())
        removeIfSame(temporaryPath_, identity_);
    temporaryPath_.clear();
    lock_.reset();
}

} // namespace firmware
