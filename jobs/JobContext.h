#pragma once
// What every part of a job works with: the port, the capture,
// the user, the clock, the step sequencer and the unit link, and how a job
// tells of itself, waits for the user and ends.

#include "capture/CaptureFile.h"
#include "jobs/Clock.h"
#include "jobs/JobEvents.h"
#include "jobs/JobLogObserver.h"
#include "jobs/JobObservers.h"
#include "jobs/UserInterface.h"
#include "jobs/link/UnitLink.h"
#include "jobs/sequencer/StepSequencer.h"

#include <functional>
#include <string>
#include <vector>

class TSerial;

class JobContext {
public:
    JobContext(TSerial& serial, CaptureFile& capture, UserInterface& ui, Clock& clock,
               StepSequencer& sequencer, UnitLink& link, JobObservers& observers, JobLogObserver& log);
    JobContext(const JobContext&) = delete;
    JobContext& operator=(const JobContext&) = delete;

    TSerial& serial;
    CaptureFile& capture;
    UserInterface& ui;
    Clock& clock;
    StepSequencer& sequencer;
    UnitLink& link;
    JobLogObserver& log;
    // The screen the running job shows its text on: trouble that any job
    // meets (a lost port, a file) is told there.
    TextScreen screen = TextScreen::Upload;
    // The page of the help that fits what the screen shows now.
    int16_t helpContext = 0;
    // Asked before a unit that answered is first changed: false leaves it
    // untouched and ends the job. Null: every unit is taken.
    std::function<bool()> mayTakeUnit;

    // The job's text: every observer hears of it (as a line of the screen
    // holds it: cut to length), at the moment the job sets it, and only when
    // the line changes.
    void showText(TextScreen screen, TextRole role, const std::string& text);
    void showUploadText(TextRole role, const std::string& text) { showText(TextScreen::Upload, role, text); }
    void showFactoryText(TextRole role, const std::string& text) { showText(TextScreen::Factory, role, text); }
    void setTextShown(TextScreen screen, TextRole role, bool visible);
    void addHistory(const std::string& line);
    void replaceHistoryLine(const std::string& line);
    void restartHistory(const std::string& text);
    void reportProgress(JobProgress::Phase phase, int sent, int total, const std::string& text,
                        double secondsAfter = 0);
    void tellNotice(const std::string& notice);
    // Where the job has come to, and its verdict, for the screens.
    void tellScene(JobScene scene);
    void tellVerdict(JobVerdict verdict);
    // The job enters a phase; the unit's record keeps the time of each.
    void tellPhase(JobPhase phase);
    // A unit has answered the handshake.
    void tellUnitAnswered();
    // Bytes came while waiting for a unit that are no unit's answer.
    void tellStrayBytes(const std::string& said);
    void showError(const std::string& message) { ui.showError(message); }
    // A rate the port refuses is shown, and the previous one stays in force.
    void setRate(uint16_t baud);
    void captureLine(const std::string& text, const std::string& tag);
    void closeCapture();
    void showCaptureState();
    // A capture file that failed since the last look is shown as off, with
    // why.
    void reportCaptureFailure();

    // Before the first byte that changes the unit: its record is begun in the
    // log. When that fails the job ends as a file error and the unit is not
    // touched (false).
    [[nodiscard]] bool recordUnitStart();

    void promptUser(JobPrompt prompt);
    void endJob(JobEnd kind, const std::string& message, bool shownAsError = false);
    // An error box, and the end of the job at the moment it failed.
    void failJob(JobEnd kind, const std::string& message);
    // A file error of a running job: shown, in the history of the factory
    // job, and the end of the job.
    void fileFailed(const std::string& message);
    // The pace of a job cannot change while it talks to the unit.
    void lockTransferSetting();

private:
    struct TextLine {
        TextScreen screen;
        TextRole role;
        std::string text;
        bool visible = true;
    };
    TextLine& textLine(TextScreen screen, TextRole role);
    void tellText(const JobText& text);

    // The lines of text each screen has, as the window starts.
    std::vector<TextLine> lines{
        {TextScreen::Upload, TextRole::Status, "", true},
        {TextScreen::Upload, TextRole::Detail, "", true},
        {TextScreen::Upload, TextRole::Result, "", true},
        {TextScreen::Upload, TextRole::Prompt, "", true},
        {TextScreen::Upload, TextRole::Progress, "", true},
        {TextScreen::Upload, TextRole::Advice, "DO NOT INTERRUPT UPLOAD", false},
        {TextScreen::Factory, TextRole::Prompt, "", true},
        {TextScreen::Factory, TextRole::Advice, "", true},
        {TextScreen::Factory, TextRole::Estimate, "", true},
    };

    JobObservers& observers;
};
