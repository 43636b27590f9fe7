#pragma once
// Opening a file where a regular file belongs. A FIFO, directory, socket or
// device at the name is refused before it is opened (opening a FIFO waits
// for its other end, opening a serial device moves its lines), so nothing
// ever blocks in open(); a file appended to is never reached through a
// symbolic link. Every file the program opens goes through here.

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace common {

// A descriptor, closed when it goes out of scope.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    bool valid() const { return fd_ >= 0; }
    int get() const { return fd_; }
    [[nodiscard]] int release() noexcept;
    void reset() noexcept;

private:
    int fd_ = -1;
};

// An open file, or why it was not opened: the system's text for errorNumber,
// or what the name is instead of a file ("it is a FIFO, not a file").
struct OpenedFile {
    UniqueFd fd;
    std::string failure;
    int errorNumber = 0; // the system's errno, 0 when the kind of file was refused

    bool ok() const { return fd.valid(); }
    bool missing() const; // there is no file of that name
};

// "a directory", "a FIFO", "a socket" or "a device"; null for a regular file
// or a symbolic link.
const char* unusableKind(mode_t mode);

// An existing regular file, for reading; a link to one is followed.
[[nodiscard]] OpenedFile openForReading(const std::string& path);

// A regular file to append to, made if missing. A symbolic link at the name
// is refused as well: an appended file is never written through one.
[[nodiscard]] OpenedFile openForAppending(const std::string& path);

// Empty while the file system of fd has room for a write, else the reason.
[[nodiscard]] std::string roomToWrite(int fd);

// Settings files hold a few short lines; anything larger is not one.
inline constexpr std::size_t SettingsFileMax = 4096;

// The whole text of a small file of at most maxBytes; a larger one is
// refused, and only maxBytes + 1 of its bytes are ever read.
struct SmallFile {
    std::string text;
    std::string failure; // empty when read
    int errorNumber = 0;

    bool ok() const { return failure.empty(); }
    bool missing() const;
};
SmallFile readSmallFile(const std::string& path, std::size_t maxBytes = SettingsFileMax);

} // namespace common
