/*
 * Compares two port names by what stat finds after following links: two character devices match by
 * device number, any other pair of files by filesystem and inode.
 */
#include "serial/SameDevice.h"

#include <sys/stat.h>

namespace serial {

bool sameDevice(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0)
        return false;
    if (S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode))
        return first.st_rdev == second.st_rdev;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace serial
