#pragma once
// Runs one job of the command line on the job object: presses the buttons a
// user would press, prints what the window would show, and decides the exit
// status from the job's own account of how it ended.

#include "jobs/JobEvents.h"
#include "jobs/TForm1.h"
#include "jobs/TimeLeft.h"
#include "cli/CliOutput.h"

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>

class CliJob : private JobObserver {
public:
    enum class Kind { Convert, Upload, Factory };

    struct Settings {
        Kind kind = Kind::Upload;
        std::string port;
        std::string baud;
        std::string file;
        bool capture = false;
        bool conversionImage = false;
        bool fast = false;
        // Faults of the file that the conversion refuses become warnings.
        bool force = false;
        // Progress as a redrawn bar instead of plain lines.
        bool terminal = false;
        // The terminal's width; the progress line stays within it.
        int columns = 80;
        // Seconds on a steady clock, for the time left.
        std::function<double()> seconds;
    };

    // done receives the exit status; askToProceed is called once the factory
    // screen waits for the unit and calls its argument when the user is ready.
    CliJob(TForm1& form, Settings settings, std::ostream& out, std::function<void(int status)> done,
           std::function<void(std::function<void()> proceed)> askToProceed);
    // The same, with its text going to output (one of several jobs).
    CliJob(TForm1& form, Settings settings, CliOutput& output, std::function<void(int status)> done,
           std::function<void(std::function<void()> proceed)> askToProceed);

    ~CliJob() override;
    CliJob(const CliJob&) = delete;
    CliJob& operator=(const CliJob&) = delete;

    void start();
    bool finished() const { return ended; }
    // Ends the job from outside (Ctrl-C, SIGTERM, SIGHUP): capture and port
    // closed, half-made files removed.
    void interrupt();

    // 0 done, 1 the job failed, 2 port or file error, 130 interrupted.
    static int exitStatus(JobEnd end);

    // How the job ended, once it has.
    struct Outcome {
        int status = -1;
        JobEnd end = JobEnd::Done;
        double seconds = 0; // from start to end
    };
    const Outcome& outcome() const { return ending; }

private:
    void jobWaiting(JobPrompt prompt) override;
    void jobProgress(const JobProgress& progress) override;
    void jobNotice(const std::string& text) override;
    void jobEnded(const JobResult& result) override;
    void jobText(const JobText& text) override;

    void watchForm();
    void finish(int status);
    void showHistory(const JobText& text);
    void printLine(const std::string& text);
    void showRecords(int sent, int total, double secondsAfter);
    void showBootstrapLine(int line, const std::string& text);
    void drawProgress(const std::string& text);
    void endProgressLine();

    TForm1& form;
    Settings settings;
    std::unique_ptr<StreamOutput> ownOutput;
    CliOutput& out;
    std::function<void(int)> done;
    std::function<void(std::function<void()>)> askToProceed;
    bool ended = false;
    Outcome ending;
    bool endKnown = false;
    double startSeconds = 0;
    std::string lastPrinted;
    std::set<std::string> printedLines;
    bool progressOnScreen = false;
    std::string progressDrawn;
    // The line the job last said the screen shows for its progress.
    std::string progressText;
    // A bootstrap line counted but not printed yet (plain output).
    std::string pendingLine;
    int lastProgressPercent = -1;
    TimeLeft timeLeft;
    // The text of each line as last seen.
    std::map<std::pair<TextScreen, TextRole>, std::string> shownTexts;
    // Last, so that it ends first.
    JobObservers::Subscription subscription;
};
