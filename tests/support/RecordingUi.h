#pragma once
// A user interface that only records what the job asked of it; the file
// dialog answers with whatever the test put in nextFile.

#include "jobs/Platform.h"

#include <optional>
#include <string>
#include <vector>

class RecordingUi : public UserInterface {
public:
    std::vector<std::string> errors;
    std::vector<int> helpTopics;
    std::vector<std::string> filters; // of each file dialog, in order
    std::optional<std::string> nextFile;
    int closeRequests = 0;

    void showError(const std::string& message) override { errors.push_back(message); }
    void showHelp(int topic) override { helpTopics.push_back(topic); }
    std::optional<std::string> chooseFile(const std::string& filterText) override
    {
        filters.push_back(filterText);
        return nextFile;
    }
    void closeMainWindow() override { ++closeRequests; }
};
