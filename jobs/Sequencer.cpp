// The 50 ms tick, and how a job waits for the user, moves on and ends.

#include "jobs/TForm1.h"

void TForm1::Timer1Timer()
{
    // An error box that a step shows runs the window's event loop, and the
    // timer with it: the step under way finishes before another one runs.
    if (!timerEnabled || ticking)
        return;
    StepGuard guard(ticking);
    Serial1.pollNotifications();
    if (CaptureEnabled())
        CaptureLine(std::to_string(jobState.SeqState), "[pn]");
    runStep(jobState.SeqState);
}

void TForm1::portLost()
{
    std::string reason = Serial1.LostReason();
    if (reason.empty())
        reason = "the device is no longer there";
    const std::string message = "Port " + Serial1.deviceName() + " was lost: " + reason;
    if (CaptureEnabled())
        CaptureLine(message, "[err]");
    CloseCapture();
    Serial1.setActive(false);
    if (jobState.IsMainUpload) {
        View.Label2.setCaption(message);
        View.Label2.setColour(Colour::Red);
        View.Label10.setCaption("");
    } else {
        View.FUpHist.appendLine(message);
        View.Label16.hide();
    }
    // Going back opens the port afresh; repeating would only meet the
    // closed port again.
    View.BtnBackToStart.show();
    showError(message);
    endJob(JobEnd::PortLost, message, true);
}

void TForm1::endJob(JobEnd kind, const std::string& message, bool shownAsError)
{
    jobState.SeqState = 0;
    if (jobObserver)
        jobObserver->jobEnded(JobResult{kind, message, shownAsError});
}

void TForm1::promptUser(JobPrompt prompt)
{
    jobState.SeqState = 0;
    if (jobObserver)
        jobObserver->jobWaiting(prompt);
}

void TForm1::reportProgress(JobProgress::Phase phase, int sent, int total, const std::string& text)
{
    if (jobObserver)
        jobObserver->jobProgress(JobProgress{phase, sent, total, text});
}

void TForm1::InterruptJob()
{
    if (CaptureEnabled())
        CaptureLine("interrupted", "[err]");
    CloseCapture();
    // Only what this job made and has not finished goes.
    ImageFile.discard();
    RecordFile = {};
    jobState.SeqState = 0;
    Serial1.setActive(false);
    endJob(JobEnd::Interrupted, "Interrupted");
}

void TForm1::jobFileFailed(const std::string& message)
{
    if (!jobState.IsMainUpload)
        View.FUpHist.appendLine(message);
    showError(message);
    endJob(JobEnd::FileError, message, true);
}
