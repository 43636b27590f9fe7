#pragma once
// The command line's side of the user interface: errors go to the error
// stream (through report), the file dialog answers with the file named on
// the command line.

#include "jobs/UserInterface.h"

#include <functional>
#include <string>

class CliUi : public UserInterface {
public:
    using Report = std::function<void(const std::string& line)>;
    CliUi(Report report, std::string file) : report(std::move(report)), file(std::move(file)) {}

    void showError(const std::string& message) override
    {
        report("error: " + message);
        if (forceWouldConvert) {
            forceWouldConvert = false;
            report("(--force converts such a file anyway)");
        }
    }
    void showHelp(int) override {}
    std::optional<ChosenFile> chooseFile(const std::string&) override
    {
        if (file.empty())
            return std::nullopt;
        return ChosenFile{file, {}};
    }
    // Forcing is asked for on the command line, never at a prompt.
    bool convertAnyway(const std::string&) override
    {
        forceWouldConvert = true;
        return false;
    }
    void showWarning(const std::string& text) override { report("warning: " + text); }
    void closeMainWindow() override {}

private:
    Report report;
    std::string file;
    bool forceWouldConvert = false;
};
