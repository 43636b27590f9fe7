/*
 * Finds the running program's folder from the /proc/self/exe link, or empty.
 */
#include "cli/ExecutableDir.h"

#include <filesystem>

std::string executableDir()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}
