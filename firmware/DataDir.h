#pragma once
// The remembered data directory: the one-line file that makes the file
// dialog open where the last firmware file was chosen.

#include <string>

namespace firmware {

class DataDirFile {
public:
    // The file is ZOVavidi.set in configDir; homeDir is the fallback
    // directory, used wherever no good directory is stored.
    DataDirFile(std::string configDir, std::string homeDir);

    // $XDG_CONFIG_HOME (default ~/.config) and $HOME of the running user.
    static DataDirFile forCurrentUser();

    const std::string& fileName() const { return file; }
    const std::string& homeDir() const { return home; }

    // The stored directory as written, or the home directory when there is
    // no file, the line is not an absolute path or the directory is gone.
    // Throws FileError when the file exists but cannot be read (a FIFO,
    // directory or device, or larger than a settings file).
    std::string ReadDataFilesDir() const;

    // Replaces the file with the one line dir (the home directory when dir
    // is not absolute), as OutputFile does. Throws FileError; a failed write
    // leaves the earlier file as it was.
    void SaveDataFilesDir(const std::string& dir) const;

private:
    std::string file;
    std::string configDir;
    std::string home;
};

} // namespace firmware
