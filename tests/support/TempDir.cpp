/*
 * Makes a fresh directory under the system's temporary folder for one test, writes and reads files
 * in it, and removes it with all it holds when the object goes.
 */
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

// Made under a random name that did not exist, so that suites run side by
// side never share one; the same on every platform.
TempDir::TempDir()
{
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ostringstream name;
        name << "flashupload-test-" << std::hex << random() << random();
        const std::filesystem::path candidate = base / name.str();
        std::error_code error;
        // create_directory returns false without an error when the name is taken, so another name
        // is tried; any real error throws at once.
        if (std::filesystem::create_directory(candidate, error)) {
            const std::u8string text = candidate.generic_u8string();
            // Gives forward slashes and a trailing slash on every platform.
            dir = std::string(text.begin(), text.end()) + "/";
            return;
        }
        if (error)
            throw std::runtime_error("cannot make a directory in " + base.string() + ": " + error.message());
    }
    throw std::runtime_error("cannot find a free directory name in " + base.string());
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error code keeps a failed removal from throwing out of the destructor; the error is
    // ignored.
    std::filesystem::remove_all(dir, ec);
}

void TempDir::write(const std::string& name, const std::string& content) const
{
    std::ofstream(file(name), std::ios::binary) << content;
}

std::string TempDir::read(const std::string& name) const
{
    std::ifstream in(file(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool TempDir::exists(const std::string& name) const
{
    return std::filesystem::exists(file(name));
}
