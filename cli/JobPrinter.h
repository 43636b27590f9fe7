#pragma once
// Prints one job's text on the command line, from the job's events: the
// lines its screen shows, its history, and its progress as plain lines or a
// redrawn bar.

#include "jobs/JobEvents.h"
#include "jobs/TimeLeft.h"
#include "jobs/station/JobRunner.h"
#include "cli/CliOutput.h"

#include <functional>
#include <map>
#include <set>
#include <string>

class JobPrinter : public JobRunner::View {
public:
    struct Settings {
        JobRunner::Kind kind = JobRunner::Kind::Upload;
        // Progress as a redrawn bar instead of plain lines.
        bool terminal = false;
        // The terminal's width; the progress line stays within it.
        int columns = 80;
        // Seconds on a steady clock, for the time left.
        std::function<double()> seconds;
    };

    // form (may be null) tells the record count of a finished conversion.
    JobPrinter(const JobControls* form, Settings settings, CliOutput& out);

    void jobWaiting(JobPrompt prompt) override;
    void jobProgress(const JobProgress& progress) override;
    void jobNotice(const std::string& text) override;
    void jobStrayBytes(const std::string& said) override;
    void jobText(const JobText& text) override;
    void jobEnded(const JobResult& result) override;
    void jobFinished(const JobRunner::Outcome& outcome) override;

private:
    void showHistory(const JobText& text);
    void printLine(const std::string& text);
    void showRecords(int sent, int total, double secondsAfter);
    void showBootstrapLine(int line, const std::string& text);
    void drawProgress(const std::string& text);
    void endProgressLine();

    const JobControls* form;
    Settings settings;
    CliOutput& out;
    std::string lastPrinted;
    bool strayBytesTold = false;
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
};
