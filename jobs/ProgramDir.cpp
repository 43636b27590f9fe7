#include "jobs/ProgramDir.h"

#include "jobs/UserFolders.h"

#include "common/Environment.h"
#include "common/PathNames.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace {

std::string ensureDir(const std::string& dir)
{
    std::error_code ec;
    const std::filesystem::path path = common::fsPath(dir);
    std::filesystem::create_directories(path, ec);
    if (!std::filesystem::is_directory(path))
        throw std::runtime_error("Cannot use directory " + dir + (ec ? ": " + ec.message() : std::string()));
    return common::withSeparator(common::utf8Text(std::filesystem::absolute(path)));
}

std::filesystem::path canonicalDir(const std::string& dir)
{
    std::error_code ec;
    std::filesystem::path path = std::filesystem::weakly_canonical(common::fsPath(dir), ec);
    return ec ? common::fsPath(dir).lexically_normal() : path;
}

} // namespace

bool isInstalledLocation(const std::string& executableDir, const std::string& installedBinDir)
{
    if (executableDir.empty())
        return false;
    const std::filesystem::path dir = canonicalDir(executableDir);
    // A build installed with another prefix than the one it was configured
    // with still lands in one of these.
    for (const char* system : {"/usr/bin", "/usr/local/bin", "/bin", "/usr/sbin", "/sbin"})
        if (dir == canonicalDir(system))
            return true;
    return !installedBinDir.empty() && dir == canonicalDir(installedBinDir);
}

std::string resolveProgramDir(const std::optional<std::string>& homeOption, const std::string& executableDir)
{
    return resolveProgramDir(homeOption, executableDir, FLASHUPLOAD_INSTALL_BINDIR);
}

std::string resolveProgramDir(const std::optional<std::string>& homeOption, const std::string& executableDir,
                              const std::string& installedBinDir)
{
    // An empty --home (an unset variable in a script) is not the default.
    if (homeOption && homeOption->empty())
        throw std::invalid_argument("--home is given an empty value");
    if (homeOption)
        return ensureDir(*homeOption);
    if (const std::optional<std::string> env = common::environmentValue("FLASHUPLOAD_HOME"))
        return ensureDir(*env);
    // Root may write to /usr/bin, yet an installed program keeps its files
    // per user.
    if (filesBesideTheProgram() && !executableDir.empty() && folderWritable(executableDir) &&
        !isInstalledLocation(executableDir, installedBinDir))
        return common::withSeparator(executableDir);
    return ensureDir(common::joinPath(userDataFolder(), "flashupload"));
}
