#include "jobs/ProgramDir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace {

std::string withSlash(std::string dir)
{
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

std::string ensureDir(const std::string& dir)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir))
        throw std::runtime_error("Cannot use directory " + dir + (ec ? ": " + ec.message() : std::string()));
    return withSlash(std::filesystem::absolute(dir).string());
}

} // namespace

std::string resolveProgramDir(const std::optional<std::string>& homeOption, const std::string& executableDir)
{
    if (homeOption && !homeOption->empty())
        return ensureDir(*homeOption);
    if (const char* env = std::getenv("FLASHUPLOAD_HOME"); env && *env)
        return ensureDir(env);
    if (!executableDir.empty() && access(executableDir.c_str(), W_OK) == 0)
        return withSlash(executableDir);
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.local/share";
    else
        base = "/tmp";
    return ensureDir(base + "/flashupload");
}
