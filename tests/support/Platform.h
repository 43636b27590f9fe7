#pragma once
// What a test needs of the system that not every system has: FIFOs, socket
// files, symbolic links a user may make, device nodes, a limit on file size,
// the umask, a lock as a running writer holds it. Where one is
// missing (Windows), the maker returns false and the test leaves the case
// out, or skips, with the reason.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
namespace platform {
inline constexpr bool windows = true;
// The variable that moves the user's data folder.
inline constexpr const char* userDataVariable = "LOCALAPPDATA";
inline void setEnvironment(const std::string& name, const std::string& value)
{
    ::_putenv_s(name.c_str(), value.c_str());
}
inline void unsetEnvironment(const std::string& name)
{
    ::_putenv_s(name.c_str(), "");
}
inline bool makeFifo(const std::string&)
{
    return false;
}
// Windows lets only administrators and developer mode make them.
inline bool makeSymlink(const std::string&, const std::string&)
{
    return false;
}
// A device is a reserved name there, not a node a test can make.
inline bool makeNullDeviceNode(const std::string&)
{
    return false;
}
// The device every system has under a name, and one that is always full.
inline std::string nullDevice()
{
    return "NUL";
}
inline std::string fullDevice()
{
    return {};
}
// Its sockets leave no file in the file system.
inline bool makeSocketFile(const std::string&)
{
    return false;
}
// Files get no permission bits from a mask.
class ScopedUmask {
public:
    explicit ScopedUmask(unsigned) {}
};
// A writer's lock there is the program's own business (a byte range).
class WriterLock {
public:
    explicit WriterLock(const std::string&) {}
    bool held() const { return false; }
};
} // namespace platform
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
namespace platform {
inline constexpr bool windows = false;
inline constexpr const char* userDataVariable = "XDG_DATA_HOME";
inline void setEnvironment(const std::string& name, const std::string& value)
{
    ::setenv(name.c_str(), value.c_str(), 1);
}
inline void unsetEnvironment(const std::string& name)
{
    ::unsetenv(name.c_str());
}
inline bool makeFifo(const std::string& path)
{
    return ::mkfifo(path.c_str(), 0600) == 0;
}
inline bool makeSymlink(const std::string& target, const std::string& link)
{
    std::error_code error;
    std::filesystem::create_symlink(target, link, error);
    return !error;
}
// The numbers of /dev/null; only root may make a device node.
inline bool makeNullDeviceNode(const std::string& path)
{
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}
inline std::string nullDevice()
{
    return "/dev/null";
}
inline std::string fullDevice()
{
    return std::filesystem::exists("/dev/full") ? "/dev/full" : "";
}
// The process's umask for one scope.
class ScopedUmask {
public:
    explicit ScopedUmask(unsigned mask) : old_(::umask(static_cast<mode_t>(mask))) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};
// The lock a running writer holds on its temporary file.
class WriterLock {
public:
    explicit WriterLock(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~WriterLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};
// A socket file of the file system, with no socket left open on it.
inline bool makeSocketFile(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    path.copy(address.sun_path, path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}
} // namespace platform
#endif

namespace platform {
// A port typed as this system names its devices, and a name of the other
// system's, which is no port here.
inline std::string typedPortName()
{
    return windows ? "COM12" : "/dev/serial/by-id/usb-unit";
}
inline std::string otherSystemsPortName()
{
    return windows ? "/dev/ttyUSB0" : "COM1";
}
} // namespace platform

// Skips the rest of a test on a system without what it needs.
#define SKIP_ON_WINDOWS(reason)                                                                                        \
    do {                                                                                                               \
        if (platform::windows)                                                                                         \
            GTEST_SKIP() << "not on Windows: " << (reason);                                                            \
    } while (false)

// Skips a test of what Windows alone does.
#define SKIP_UNLESS_WINDOWS(reason)                                                                                    \
    do {                                                                                                               \
        if (!platform::windows)                                                                                        \
            GTEST_SKIP() << "only on Windows: " << (reason);                                                           \
    } while (false)
