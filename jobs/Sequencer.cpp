// The 50 ms tick, and how a job waits for the user, moves on and ends.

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
    runStep(jobState.SeqState);
    lockTransferSetting();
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

void TForm1::beginLoggedJob()
{
    if (loggedJobRunning)
        return;
    loggedJobRunning = true;
    loggedJobStart = clock.isoTimestamp();
    loggedJobStartSeconds = clock.timeOfDay();
}

void TForm1::writeJobLog(JobEnd kind, const std::string& message)
{
    JobLogEntry entry;
    entry.start = loggedJobStart;
    entry.end = clock.isoTimestamp();
    entry.kind = jobState.IsMainUpload ? "upload" : "factory";
    entry.port = View.CommPortBox.text();
    entry.device = Serial1.deviceName();
    entry.usbSerial = serial::PortMap::details(entry.device).serialNumber;
    entry.file = jobState.IsMainUpload ? prepState.InputFileName
                                       : (jobState.ConversionImageSelected ? "MemoConvFlash" : "MemoFlshCode");
    entry.records = uploadState.BlockTotal;
    if (!jobState.IsMainUpload) {
        // The work files are gone by now; the conversion told the checksum.
        entry.fileChecksum = prepState.FileChecksumText;
    } else if (entry.records > 0) {
        try {
            entry.fileChecksum = firmware::ReadTrailer(prepState.RecordFileName, uploadState.BlockTotal);
        } catch (const std::exception&) {
            // The file's own error has been told already.
        }
    }
    entry.unitChecksum = uploadState.UnitChecksum;
    entry.result = kind;
    entry.message = message;
    double seconds = clock.timeOfDay() - loggedJobStartSeconds;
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
        loggedJobRunning = false;
        if (!jobLogPath.empty())
            writeJobLog(kind, message);
    }
    if (jobObserver)
        jobObserver->jobEnded(JobResult{kind, message, shownAsError});
}

void TForm1::promptUser(JobPrompt prompt)
{
    jobState.SeqState = 0;
    if (jobObserver)
        jobObserver->jobWaiting(prompt);
}

void TForm1::reportProgress(JobProgress::Phase phase, int sent, int total, const std::string& text,
                            double secondsAfter)
{
    if (jobObserver)
        jobObserver->jobProgress(JobProgress{phase, sent, total, text, secondsAfter});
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
