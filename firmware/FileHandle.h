#pragma once
// Files of the system, closed when they go out of scope. Every failure is
// thrown as a FileError that names the file and the reason.

#include "common/SafeFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace firmware {

// Which file a name or descriptor leads to, as the system tells it: the
// device (on Windows the volume's serial number) and the file's number on
// it. Two names of one file have the same identity.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;

    bool operator==(const FileIdentity&) const = default;
};

// Throws FileError("open", path, reason) unless path leads to a regular
// file: a missing file gives the system's reason, a directory, FIFO, socket
// or device says which it is. Front ends call it before a job starts.
void CheckInputFile(const std::string& path);

// Appends text to the file at path (created if missing) with a single write,
// so that lines of several writers never mix and a crash never leaves half
// of one. A directory, FIFO, device or symbolic link at the name is refused.
void AppendWhole(const std::string& path, const std::string& text);

// Throws the FileError that AppendWhole would throw for path, made if
// missing, before anything is written: a job checks its log before it
// starts. A disk without room is refused too.
void CheckAppendable(const std::string& path);

class FileHandle {
public:
    FileHandle() = default;
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Opens a regular file only, as CheckInputFile checks it; a FIFO at the
    // name is refused without blocking (common::openForReading).
    static FileHandle openForReading(const std::string& path);

    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    std::uint64_t size() const;

    // Reads up to size bytes; returns 0 at the end of the file.
    std::size_t read(void* buffer, std::size_t size);
    // Reads from the current position to the end of the file.
    std::string readAll();
    // Reads up to size bytes at offset, fewer only at the end of the file.
    std::size_t readAt(void* buffer, std::size_t size, std::uint64_t offset);
    void writeAll(const void* data, std::size_t size);
    void writeAt(const void* data, std::size_t size, std::uint64_t offset);

    // Reports a failed close: on some file systems a failed write shows only there.
    void close();

private:
    friend class OutputFile;
    friend void AppendWhole(const std::string& path, const std::string& text);
    FileHandle(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

    // Writes all of data through write(next, left, writtenSoFar), retrying
    // short writes and interruptions.
    template <class Write> void writeLoop(const void* data, std::size_t size, Write write);
    void closeQuietly() noexcept;

    int fd_ = -1;
    std::string path_;
};

// A file written under a temporary name beside its own name and renamed over
// it only when whole, so that a reader never sees half a file, an earlier
// file stays as it was until then, and a symbolic link at the name is
// replaced instead of written through (it may lead to the input).
class OutputFile {
public:
    OutputFile() = default; // nothing to write
    // Refuses a name that is a directory, FIFO, socket or device with
    // FileError("create", path, ...), and creates the temporary file
    // ".<name>.XXXXXX" with the mode a plain create would give. The file is
    // locked while it is made; temporary files of the same name left by a
    // killed run (ours, locked by no one) are removed first.
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // True from creation until commit or discard.
    bool isOpen() const { return file_.isOpen(); }
    // The name the file will have; errors name it, not the temporary name.
    const std::string& path() const { return file_.path(); }

    void writeAll(const void* data, std::size_t size) { file_.writeAll(data, size); }
    void writeAt(const void* data, std::size_t size, std::uint64_t offset) { file_.writeAt(data, size, offset); }

    // Closes the temporary file and renames it to path(). On failure the
    // temporary file is removed before the FileError is thrown. Once
    // committed, this object removes nothing.
    void commit();
    // Closes and removes the temporary file if not yet committed.
    void discard() noexcept;

private:
    friend void CommitTogether(OutputFile& first, OutputFile& second);
    void putInPlace();

    FileHandle file_;
    common::UniqueFd lock_;     // holds the lock on the temporary file until it has its name
    std::string temporaryPath_; // empty once committed or discarded
    FileIdentity identity_;     // of the temporary file, to remove only that file
};

// Commits two files that belong together: both are closed whole first, and
// then either both take their names or neither does, an earlier pair staying
// as it was. A first file with nothing to commit leaves the second alone to
// commit. Throws FileError; both temporary files are gone then.
void CommitTogether(OutputFile& first, OutputFile& second);

} // namespace firmware
