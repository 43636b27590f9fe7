#pragma once
// Shared pieces of the window tests: the one application object, a clock
// that stands still and a user interface that only records.

#include "jobs/Platform.h"

#include <QApplication>

#include <optional>
#include <string>
#include <vector>

// Made on first use, on the offscreen platform.
QApplication& testApplication();

class FakeClock : public Clock {
public:
    double seconds = 12 * 3600;
    double timeOfDay() override { return seconds; }
    std::string longTimeText() override { return "12:00:00"; }
};

class RecordingUi : public UserInterface {
public:
    std::vector<std::string> errors;
    std::vector<int> helpTopics;
    std::vector<std::string> filters;
    std::optional<std::string> fileToChoose;
    int closeRequests = 0;

    void showError(const std::string& message) override { errors.push_back(message); }
    void showHelp(int topic) override { helpTopics.push_back(topic); }
    std::optional<std::string> chooseFile(const std::string& filterText) override
    {
        filters.push_back(filterText);
        return fileToChoose;
    }
    void closeMainWindow() override { ++closeRequests; }
};

// Writes text into path, replacing it.
void writeFile(const std::string& path, const std::string& text);
std::string readFile(const std::string& path);
