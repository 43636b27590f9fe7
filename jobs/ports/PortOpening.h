#pragma once
// Opening the port for either job, and the port selection kept between
// runs in commsUP.txt.

#include "jobs/JobContext.h"
#include "jobs/SettingsFolder.h"
#include "jobs/sequencer/StepsOf.h"

#include <cstdint>
#include <string>

class PortOpening {
public:
    PortOpening(JobContext& job, const SettingsFolder& settings);

    // Where the job goes once the port is open, and when it did not open.
    struct Route {
        int16_t opened;
        int16_t failed;
    };
    // port: a number 1 to 9 or a device path; baudText: the rate as the
    // settings file keeps it.
    void start(uint16_t baud, Route route, const std::string& port, const std::string& baudText);
    static const std::vector<StepOf<PortOpening>>& steps();

    void loadSettings();
    // The port and rate for the next start, unless they are those saved.
    void saveSettings(const std::string& port, const std::string& baudText);
    // The port of the job under way, once it is open.
    void saveGivenPort() { saveSettings(portGiven, baudGiven); }
    bool rememberPort = true;

    // The port as the messages name it: its number or its device path.
    std::string portText() const;
    // text, followed by the system's reason the port did not open and, when
    // the user lacks permission, how to get it.
    std::string openFailure(const std::string& text) const;

    int16_t openTicks = 0;
    // The port and rate the settings file gave (or the first ones offered).
    std::string savedPortText;
    std::string savedBaudText;
    // The port of the job under way.
    const std::string& port() const { return portGiven; }

private:
    void applyPort();
    // The job ends for a port that did not open, told how to fix it where
    // that is known, on the screen where the job shows trouble.
    void openFailed(const std::string& text, TextScreen screen);

    void openPort();
    void waitUntilOpen();
    void showFactoryFailure();
    void showUploadPort();

    JobContext& job;
    const SettingsFolder& settings;
    uint16_t baud = 0;
    Route route{0, 0};
    std::string portGiven;
    std::string baudGiven;
};
