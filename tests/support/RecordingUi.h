#pragma once
// A user interface that only records what the job asked of it; the file
// dialog answers with whatever the test put in nextFile.

#include "jobs/UserInterface.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class RecordingUi : public UserInterface {
public:
    std::vector<std::string> errors;
    std::vector<int> helpTopics;
    std::vector<std::string> filters; // of each file dialog, in order
    std::optional<std::string> nextFile;
    // The folder the dialog was in, for a relative nextFile.
    std::string nextFolder;
    // Faults asked about, and the answer to give.
    std::vector<std::string> faultsAsked;
    bool convertAnywayAnswer = false;
    std::vector<std::string> warnings;
    int closeRequests = 0;
    // Runs while an error box is open, as the window's event loop does.
    std::function<void()> whileErrorShown;

    void showError(const std::string& message) override
    {
        errors.push_back(message);
        if (whileErrorShown)
            whileErrorShown();
    }
    void showHelp(int topic) override { helpTopics.push_back(topic); }
    std::optional<ChosenFile> chooseFile(const std::string& filterText) override
    {
        filters.push_back(filterText);
        if (!nextFile)
            return std::nullopt;
        return ChosenFile{*nextFile, nextFolder};
    }
    bool convertAnyway(const std::string& fault) override
    {
        faultsAsked.push_back(fault);
        return convertAnywayAnswer;
    }
    void showWarning(const std::string& text) override
    {
        warnings.push_back(text);
        if (onWarning)
            onWarning(text);
    }
    std::function<void(const std::string&)> onWarning;
    void closeMainWindow() override { ++closeRequests; }
};
