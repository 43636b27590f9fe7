#pragma once
// Where the program keeps its settings, capture and work files.

#include <optional>
#include <string>

// With a trailing separator: homeOption (--home) first, then FLASHUPLOAD_HOME,
// then the executable's directory when it is writable and not an installed
// location, else the per-user data directory (created). Throws
// std::runtime_error naming a directory that cannot be made, and
// std::invalid_argument for a homeOption that is given but empty.
std::string resolveProgramDir(const std::optional<std::string>& homeOption, const std::string& executableDir);

// The same, with the directory the build installs its programs into given
// explicitly.
std::string resolveProgramDir(const std::optional<std::string>& homeOption, const std::string& executableDir,
                              const std::string& installedBinDir);

// True for installedBinDir and the system's own program directories, which
// are shared by all users and never a place for one user's files.
bool isInstalledLocation(const std::string& executableDir, const std::string& installedBinDir);
