/*
 * Keeps the remembered data directory as the first line of a settings file in the config
 * directory, with the home directory as the fallback for every bad case. forCurrentUser derives
 * both directories from HOME and XDG_CONFIG_HOME. Reading takes only the first line and checks it,
 * and saving writes the whole file through OutputFile.
 */
#include "firmware/DataDir.h"

#include "firmware/FileError.h"
#include "firmware/FileHandle.h"
#include "common/SafeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

namespace firmware {

namespace fs = std::filesystem;

namespace {

bool isAbsolute(const std::string& dir)
{
    // Only a leading '/' counts, so an empty or relative value is never absolute.
    return !dir.empty() && dir.front() == '/';
}

// "/home/ann/" and "/home/ann" name the same directory.
std::string withoutTrailingSlash(std::string dir)
{
    // A lone "/" is kept: "///" becomes "/".
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

DataDirFile::DataDirFile(std::string configDir, std::string homeDir)
    : file(withoutTrailingSlash(configDir) + "/ZOVavidi.set"), configDir(std::move(configDir)),
      home(withoutTrailingSlash(std::move(homeDir)))
{
}

DataDirFile DataDirFile::forCurrentUser()
{
    std::string home = environment("HOME");
    // An unset or relative HOME falls back to "/".
    if (!isAbsolute(home))
        home.assign(1, '/');
    std::string config = environment("XDG_CONFIG_HOME");
    if (!isAbsolute(config)) {
        // For example, HOME "/home/ann/" gives "/home/ann/.config".
        config = withoutTrailingSlash(home);
        config.append("/.config");
    }
    return DataDirFile(config, home);
}

std::string DataDirFile::ReadDataFilesDir() const
{
    const common::SmallFile read = common::readSmallFile(file);
    if (read.missing())
        return home;
    if (!read.ok())
        throw FileError("open", file, read.failure);
    // Only the first line counts; a text without '\n' is taken whole.
    std::string line = read.text.substr(0, read.text.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();

    // A line naming home, with or without a trailing slash, returns home's own spelling.
    if (!isAbsolute(line) || withoutTrailingSlash(line) == home)
        return home;
    std::error_code ec;
    // With the error_code overload, a check that fails counts as "not a directory" instead of
    // throwing.
    return fs::is_directory(line, ec) ? line : home;
}

void DataDirFile::SaveDataFilesDir(const std::string& dir) const
{
    std::string line = isAbsolute(dir) ? dir : home;
    std::error_code ec;
    // A config directory that already exists gives no error here.
    fs::create_directories(configDir, ec);
    if (ec)
        throw FileError("create", file, ec.message());

    // Written whole under another name first: a torn line is never read
    // back as a directory, and a link at the name is replaced.
    line += '\n';
    OutputFile out(file);
    out.writeAll(line.data(), line.size());
    out.commit();
}

} // namespace firmware
