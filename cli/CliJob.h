#pragma once
// Runs one job of the command line on the job object: presses the buttons a
// user would press, prints what the window would show, and decides the exit
// status when the job ends.

#include "app/TForm1.h"

#include <functional>
#include <map>
#include <ostream>
#include <string>

class CliJob {
public:
    enum class Kind { Convert, Upload, Factory };

    struct Settings {
        Kind kind = Kind::Upload;
        std::string port;
        std::string baud;
        std::string file;
        bool capture = false;
        bool conversionImage = false;
        // Progress as a redrawn bar instead of plain lines.
        bool terminal = false;
        // Seconds on a steady clock, for the time left.
        std::function<double()> seconds;
    };

    // done receives the exit status; askToProceed is called once the factory
    // screen waits for the unit and calls its argument when the user is ready.
    CliJob(TForm1& form, Settings settings, std::ostream& out, std::function<void(int status)> done,
           std::function<void(std::function<void()> proceed)> askToProceed);

    ~CliJob();
    CliJob(const CliJob&) = delete;
    CliJob& operator=(const CliJob&) = delete;

    void start();
    bool finished() const { return ended; }
    // Ends the job from outside (Ctrl-C): capture and port closed.
    void interrupt();

private:
    void stepDone(int step);
    void finish(int status);
    void controlChanged(const Control& control);
    void printLine(const std::string& text);
    void showProgress(const std::string& text);
    void endProgressLine();

    TForm1& form;
    Settings settings;
    std::ostream& out;
    std::function<void(int)> done;
    std::function<void(std::function<void()>)> askToProceed;
    int observerId = 0;
    bool ended = false;
    std::size_t historyShown = 0;
    std::string lastPrinted;
    bool progressOnScreen = false;
    int lastProgressPercent = -1;
    double progressStart = -1;
    std::map<const Control*, std::string> captions;
};
