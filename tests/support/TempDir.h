/*
 * Copying is deleted, so one object alone owns the directory its destructor removes; the other
 * members name, write, read and test files relative to it.
 */
#pragma once
// A fresh directory per test, removed afterwards.

#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // With a trailing '/'.
    const std::string& path() const { return dir; }
    // Plain concatenation that relies on the trailing slash of dir.
    std::string file(const std::string& name) const { return dir + name; }
    void write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::string dir;
};
