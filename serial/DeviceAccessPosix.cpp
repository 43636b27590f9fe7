/*
 * Explains refused or vanished POSIX devices from access, stat and the group database.
 */
#include "serial/DeviceAccess.h"

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace serial {

std::string groupThatMayUse(const std::string& device)
{
    struct stat info {};
    // errno is read only once access has failed; a group is named only when it is not root and has
    // both read and write on the device.
    if (::access(device.c_str(), R_OK | W_OK) == 0 || errno != EACCES || ::stat(device.c_str(), &info) != 0 ||
        info.st_gid == 0 || (info.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return {};
    std::vector<char> buffer(4096);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return found->gr_name;
}

std::string portInUseReason(const std::string&)
{
    return "another program has the port open";
}

std::string lostDeviceReason(const std::string& device, const std::string& lost)
{
    struct stat info {};
    // A device path that stat can no longer find turns any loss into the text for ENODEV.
    if (!lost.empty() && !device.empty() && ::stat(device.c_str(), &info) != 0)
        return std::strerror(ENODEV);
    return lost;
}

} // namespace serial
