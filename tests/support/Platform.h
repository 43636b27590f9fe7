#pragma once
// What a test needs of the system that not every system has: FIFOs, symbolic
// links a user may make, device nodes, a limit on file size. Where one is
// missing (Windows), the maker returns false and the test leaves the case
// out, or skips, with the reason.

#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
namespace platform {
inline constexpr bool windows = true;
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
} // namespace platform
#else
#include <sys/stat.h>
#include <sys/sysmacros.h>
namespace platform {
inline constexpr bool windows = false;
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
} // namespace platform
#endif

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
