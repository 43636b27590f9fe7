#pragma once
// What a job asks of the user; the window, the command line and the tests
// each supply their own.

#include <optional>
#include <string>

// A file picked in the file dialog.
struct ChosenFile {
    // As the user chose it: relative to folder unless a path was typed.
    std::string name;
    // Where a relative name lies; empty for the current directory.
    std::string folder;
};

class UserInterface {
public:
    virtual ~UserInterface() = default;
    // A modal error box with an OK button.
    virtual void showError(const std::string& message) = 0;
    virtual void showHelp(int topic) = 0;
    // The file dialog: the chosen file, or nothing when cancelled.
    virtual std::optional<ChosenFile> chooseFile(const std::string& filterText) = 0;
    // A firmware file has a fault that forcing lets through: whether to
    // convert it anyway. Never, unless the user says so.
    virtual bool convertAnyway(const std::string& /*fault*/) { return false; }
    // Something the user should know about a file that was converted.
    virtual void showWarning(const std::string& /*text*/) {}
    // The main window (or the program) closes.
    virtual void closeMainWindow() = 0;
};
