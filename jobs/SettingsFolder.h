#pragma once
// Small settings files in the program directory.

#include "jobs/UserInterface.h"

#include <string>

class SettingsFolder {
public:
    // dir ends with '/' (or is empty before the window is up).
    SettingsFolder(const std::string& dir, UserInterface& ui) : dir(dir), ui(ui) {}

    // The file's text, empty when missing or unreadable (a FIFO, directory,
    // device, more than a few KiB: a note says so).
    std::string read(const std::string& name) const;
    // Written whole; a failure is shown.
    void write(const std::string& name, const std::string& text) const;

private:
    const std::string& dir;
    UserInterface& ui;
};
