#pragma once
// The command line's side of the user interface: errors go to stderr, the
// file dialog answers with the file named on the command line.

#include "jobs/Platform.h"

#include <ostream>

class CliUi : public UserInterface {
public:
    CliUi(std::ostream& errors, std::string file) : errors(errors), file(std::move(file)) {}

    void showError(const std::string& message) override { errors << "error: " << message << "\n"; }
    void showHelp(int) override {}
    std::optional<std::string> chooseFile(const std::string&) override
    {
        if (file.empty())
            return std::nullopt;
        return file;
    }
    void closeMainWindow() override {}

private:
    std::ostream& errors;
    std::string file;
};
