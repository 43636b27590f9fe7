#pragma once
// Opening a file where a regular file belongs. A FIFO, directory, socket or
// device at the name is refused before it is opened (opening a FIFO waits
// for its other end, opening a serial device moves its lines), so nothing
// ever blocks in open(); a file appended to is never reached through a
// symbolic link. Every file the program opens goes through here.

#include <cstddef>
#include <string>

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

// What a name in the file system is.
enum class FileKind { Regular, Directory, Fifo, Socket, Device, SymbolicLink, Other };

// An OpenedFile that says why it is not open: a refusal in words, or the
// system's errno with its text.
OpenedFile openRefused(std::string reason);
OpenedFile openFailed(int errorNumber);

// "a directory", "a FIFO", "a socket" or "a device"; null for a regular file,
// a symbolic link or a kind without a name.
const char* unusableKind(FileKind kind);

// "it is a FIFO, not a file": why a name of that kind is not opened as a file.
std::string notAFile(FileKind kind);

// An existing regular file, for reading; a link to one is followed.
[[nodiscard]] OpenedFile openForReading(const std::string& path);

// A regular file to append to, made if missing. A symbolic link at the name
// is refused as well: an appended file is never written through one.
[[nodiscard]] OpenedFile openForAppending(const std::string& path);

// One read(2) or write(2) of the system on fd: the bytes done, or -1 with
// errno set.
std::ptrdiff_t readSome(int fd, void* buffer, std::size_t size);
std::ptrdiff_t writeSome(int fd, const void* data, std::size_t size);
// Closes fd: 0, or -1 with errno set.
int closeFd(int fd);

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
