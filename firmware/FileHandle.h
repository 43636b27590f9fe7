#pragma once
// An open file of the system, closed when it goes out of scope. Every failure
// is thrown as a FileError that names the file and the system's reason.

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace firmware {

class FileHandle {
public:
    FileHandle() = default;
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    static FileHandle openForReading(const std::string& path);
    // Creates the file, or empties an existing one, for reading and writing.
    static FileHandle create(const std::string& path);

    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    std::uint64_t size() const;

    // Reads up to size bytes; returns 0 at the end of the file.
    std::size_t read(void* buffer, std::size_t size);
    // Reads up to size bytes at offset, fewer only at the end of the file.
    std::size_t readAt(void* buffer, std::size_t size, std::uint64_t offset);
    void writeAll(const void* data, std::size_t size);
    void writeAt(const void* data, std::size_t size, std::uint64_t offset);

    // Reports a failed close: on some file systems a failed write shows only there.
    void close();
    // Closes without a word and removes the file that create() made, provided
    // the name still leads to that same regular file: a device or a file put
    // in its place since is left alone.
    void removeCreated() noexcept;

private:
    // Writes all of data through write(next, left, writtenSoFar), retrying
    // short writes and interruptions.
    template <class Write> void writeLoop(const void* data, std::size_t size, Write write);
    void closeQuietly() noexcept;

    int fd_ = -1;
    std::string path_;
    bool created_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

} // namespace firmware
