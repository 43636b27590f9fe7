// The tick, and how a job waits for the user, moves on and ends.

#include "jobs/TForm1.h"

#include "firmware/FileHandle.h"
#include "firmware/UploadRecordFile.h"
#include "jobs/JobLog.h"
#include "serial/PortMap.h"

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
    guardedStep([this] { runStep(jobState.SeqState); });
    lockTransferSetting();
}

void TForm1::guardedStep(const std::function<void()>& step)
{
    // A fault of this program ends the job it happened in, never the
    // program and never silently.
    const int16_t number = jobState.SeqState;
    std::string fault;
    try {
        step();
        return;
    } catch (const std::exception& e) {
        fault = std::string(": ") + e.what();
    } catch (...) {
    }
    ImageFile.discard(); // half made by this job
    failJob(JobEnd::ProgramError, "Program error in step " + std::to_string(number) + fault);
}

void TForm1::startRun()
{
    // Nothing of an earlier run belongs to this one: its records, checksums,
    // counters and files are gone, and a red line of a lost port is blue again.
    uploadState = UploadState{};
    factoryState = FactoryState{};
    prepState = PreparationState{};
    uploadRecords = {};
    ImageFile = {};
    View.Label2.setColour(Colour::Blue);
}

void TForm1::failJob(JobEnd kind, const std::string& message)
{
    // The job ends now, not when the user has read the box.
    markLoggedJobEnd();
    showError(message);
    endJob(kind, message, true);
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
    // The job ends and the error is told before the screen shows it too:
    // the command line, which has ended by then, tells it once.
    endJob(JobEnd::PortLost, message, true);
    showError(message);
    if (jobState.IsMainUpload) {
        showUploadText(TextRole::Progress, message);
        View.Label2.setColour(Colour::Red);
        showUploadText(TextRole::Advice, "");
    } else {
        addHistory(message);
        setTextShown(TextScreen::Factory, TextRole::Advice, false);
    }
    // Going back opens the port afresh; repeating would only meet the
    // closed port again.
    View.BtnBackToStart.show();
}

void TForm1::beginLoggedJob()
{
    // Waiting for the next unit is not a unit's job: a unit's line begins
    // at its answer.
    if (loggedJobRunning || jobState.WaitForUnit)
        return;
    loggedJobRunning = true;
    restartLoggedJobClock();
}

void TForm1::restartLoggedJobClock()
{
    loggedJobStart = clock.isoTimestamp();
    loggedJobStartSeconds = clock.timeOfDay();
    loggedJobEnd.reset();
}

void TForm1::unitAnswered()
{
    if (jobState.WaitForUnit && !loggedJobRunning) {
        loggedJobRunning = true;
        restartLoggedJobClock();
    }
    observers.tell([](JobObserver& o) { o.jobUnitAnswered(); });
}

void TForm1::markLoggedJobEnd()
{
    if (loggedJobRunning && !loggedJobEnd)
        loggedJobEnd = LoggedTime{clock.isoTimestamp(), clock.timeOfDay()};
}

void TForm1::writeJobLog(JobEnd kind, const std::string& message)
{
    JobLogEntry entry;
    markLoggedJobEnd();
    entry.start = loggedJobStart;
    entry.end = loggedJobEnd->iso;
    entry.kind = jobState.IsMainUpload ? "upload" : "factory";
    entry.port = View.CommPortBox.text();
    entry.device = Serial1.deviceName();
    entry.usbSerial = serial::PortMap::details(entry.device).serialNumber;
    entry.file = jobState.IsMainUpload ? prepState.InputFileName
                                       : (jobState.ConversionImageSelected ? "MemoConvFlash" : "MemoFlshCode");
    entry.records = uploadState.BlockTotal;
    // The work files are gone by now; the conversion told the checksum. An
    // upload logs the file as it was read for the upload.
    entry.fileChecksum = jobState.IsMainUpload ? uploadRecords.trailer() : prepState.FileChecksumText;
    if (jobState.IsMainUpload) {
        entry.warnings = prepState.ConversionWarnings;
        entry.forced = prepState.ConversionForced;
    }
    entry.unitChecksum = uploadState.UnitChecksum;
    entry.result = kind;
    entry.message = message; // JobLogLine puts it on one line
    double seconds = loggedJobEnd->seconds - loggedJobStartSeconds;
    entry.durationSeconds = seconds < 0 ? seconds + 86400 : seconds; // past midnight
    entry.version = programVersion;
    try {
        firmware::AppendWhole(jobLogPath, JobLogLine(entry));
    } catch (const std::exception& e) {
        showError(e.what());
    }
}

void TForm1::endJob(JobEnd kind, const std::string& message, bool shownAsError)
{
    jobState.SeqState = 0;
    lockTransferSetting();
    if (loggedJobRunning) {
        if (!jobLogPath.empty())
            writeJobLog(kind, message);
        loggedJobRunning = false;
        loggedJobEnd.reset();
    }
    const JobResult result{kind, message, shownAsError};
    observers.tell([&](JobObserver& o) { o.jobEnded(result); });
}

void TForm1::promptUser(JobPrompt prompt)
{
    jobState.SeqState = 0;
    observers.tell([&](JobObserver& o) { o.jobWaiting(prompt); });
}

void TForm1::reportProgress(JobProgress::Phase phase, int sent, int total, const std::string& text,
                            double secondsAfter)
{
    const JobProgress progress{phase, sent, total, text, secondsAfter};
    observers.tell([&](JobObserver& o) { o.jobProgress(progress); });
}

void TForm1::InterruptJob()
{
    if (CaptureEnabled())
        CaptureLine("interrupted", "[err]");
    CloseCapture();
    // Only what this job made and has not finished goes.
    ImageFile.discard();
    uploadRecords = {};
    jobState.SeqState = 0;
    Serial1.setActive(false);
    endJob(JobEnd::Interrupted, "Interrupted");
}

void TForm1::jobFileFailed(const std::string& message)
{
    if (!jobState.IsMainUpload)
        addHistory(message);
    failJob(JobEnd::FileError, message);
}
