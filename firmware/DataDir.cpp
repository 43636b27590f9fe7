#include "firmware/DataDir.h"

#include "firmware/FileError.h"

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
    return !dir.empty() && dir.front() == '/';
}

// "/home/ann/" and "/home/ann" name the same directory.
std::string withoutTrailingSlash(std::string dir)
{
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

DataDirFile::DataDirFile(std::string configDir, std::string homeDir)
    : file(withoutTrailingSlash(configDir) + "/ZOVavidi.set"), configDir(std::move(configDir)),
      home(withoutTrailingSlash(std::move(homeDir)))
{
}

DataDirFile DataDirFile::forCurrentUser()
{
    std::string home = environment("HOME");
    if (!isAbsolute(home))
        home.assign(1, '/');
    std::string config = environment("XDG_CONFIG_HOME");
    if (!isAbsolute(config)) {
        config = withoutTrailingSlash(home);
        config.append("/.config");
    }
    return DataDirFile(config, home);
}

std::string DataDirFile::ReadDataFilesDir() const
{
    std::error_code ec;
    if (!fs::exists(file, ec))
        return home;
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.c_str(), "rb"));
    if (!in)
        throw FileError::fromErrno("open", file, errno);
    std::string line;
    int c;
    while ((c = std::fgetc(in.get())) != EOF && c != '\n')
        line += static_cast<char>(c);
    if (std::ferror(in.get()))
        throw FileError::fromErrno("read", file, errno);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();

    if (!isAbsolute(line) || withoutTrailingSlash(line) == home)
        return home;
    return fs::is_directory(line, ec) ? line : home;
}

void DataDirFile::SaveDataFilesDir(const std::string& dir) const
{
    std::string line = isAbsolute(dir) ? dir : home;
    std::error_code ec;
    fs::create_directories(configDir, ec);
    if (ec)
        throw FileError("create", file, ec.message());

    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(file.c_str(), "wb"));
    if (!out)
        throw FileError::fromErrno("create", file, errno);
    line += '\n';
    bool written = std::fwrite(line.data(), 1, line.size(), out.get()) == line.size();
    int writeErrno = errno;
    bool closed = std::fclose(out.release()) == 0;
    int closeErrno = errno;
    if (!written || !closed) {
        // A torn line must not be read back as a directory next time.
        fs::remove(file, ec);
        throw FileError::fromErrno(written ? "close" : "write", file, written ? closeErrno : writeErrno);
    }
}

} // namespace firmware
