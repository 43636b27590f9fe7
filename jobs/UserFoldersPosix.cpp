/*
 * POSIX versions of the folder queries, from environment variables and access(2); nothing is
 * created.
 */
#include "jobs/UserFolders.h"

#include <cstdlib>
#include <unistd.h>

std::string userDataFolder()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return xdg;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share";
    // With both variables unset or empty, /tmp still gives callers a path.
    return "/tmp";
}

bool filesBesideTheProgram()
{
    return true;
}

bool folderWritable(const std::string& dir)
{
    return ::access(dir.c_str(), W_OK) == 0;
}
