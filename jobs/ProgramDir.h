#pragma once
// Where the program keeps its settings, capture and work files.

#include <optional>
#include <string>

// With a trailing '/': homeOption (--home) first, then FLASHUPLOAD_HOME,
// then the executable's directory when it is writable, else the per-user
// data directory (created). Throws std::runtime_error naming a directory
// that cannot be made.
std::string resolveProgramDir(const std::optional<std::string>& homeOption, const std::string& executableDir);
