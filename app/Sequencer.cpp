// The 50 ms tick, the step dispatch and the port-opening steps.

#include "app/TForm1.h"

#include "serial/PortMap.h"

// Each 50 ms tick runs at most one step, and only while timerEnabled is set. Port notifications
// are polled first, so a port that went away is noticed before a step that needs it runs. Such a
// step then ends the job through portLost instead of running.
void TForm1::Timer1Timer()
{
    if (!timerEnabled)
        return;
    Serial1.pollNotifications();
    // With capture on, every tick logs the number of the step about to run, tagged [pn].
    if (CaptureEnabled())
        CaptureLine(std::to_string(SeqState), "[pn]");
    if (stepNeedsPort(SeqState) && !Serial1.Active()) {
        portLost();
        return;
    }
    runStep(SeqState);
}

// Worked cases: 60 and 550 need the port. 5, 6, 9, 10 and 541 do not, so the opening steps can run
// while the port is still closed.
bool TForm1::stepNeedsPort(int16_t step)
{
    // The unit's steps of both jobs; opening the port, preparing files and
    // the end screens do without it.
    return (step >= 44 && step <= 81) || step == 999 || (step >= 544 && step <= 576);
}

void TForm1::portLost()
{
    std::string reason = Serial1.LostReason();
    // An empty reason from the port is replaced by a general one, so the message always says why.
    if (reason.empty())
        reason = "the device is no longer there";
    const std::string message = "Port " + Serial1.deviceName() + " was lost: " + reason;
    if (CaptureEnabled())
        CaptureLine(message, "[err]");
    CloseCapture();
    Serial1.setActive(false);
    // The main upload reports on its status labels; the other job appends to the history list and
    // hides Label16 instead.
    if (IsMainUpload) {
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
    // endJob sets SeqState to 0, so the next tick runs no step even though the port is now closed.
    endJob(JobEnd::PortLost, message, true);
}

void TForm1::endJob(JobEnd kind, const std::string& message, bool shownAsError)
{
    // runStep has no case 0, so 0 stops the sequence. The observer, where one is set, learns the
    // kind, the text and whether an error was shown.
    SeqState = 0;
    if (jobObserver)
        jobObserver->jobEnded(JobResult{kind, message, shownAsError});
}

void TForm1::promptUser(JobPrompt prompt)
{
    // The sequence stops at 0 here too; what follows the prompt is for the observer to start.
    SeqState = 0;
    if (jobObserver)
        jobObserver->jobWaiting(prompt);
}

void TForm1::reportProgress(JobProgress::Phase phase, int sent, int total)
{
    if (jobObserver)
        jobObserver->jobProgress(JobProgress{phase, sent, total});
}

// Ends the running job from outside the tick. The log gets a last line and is closed, the job's
// unfinished files go, and the port is closed before the observer hears of it.
void TForm1::InterruptJob()
{
    if (CaptureEnabled())
        CaptureLine("interrupted", "[err]");
    CloseCapture();
    // Only what this job made and has not finished goes.
    ImageFile.discard();
    RecordFile.reset();
    SeqState = 0;
    Serial1.setActive(false);
    endJob(JobEnd::Interrupted, "Interrupted");
}

void TForm1::jobFileFailed(const std::string& message)
{
    if (!IsMainUpload)
        View.FUpHist.appendLine(message);
    showError(message);
    endJob(JobEnd::FileError, message, true);
}

// Maps a step number to its method. Any number without a case, 0 included, does nothing, which is
// how a stopped sequence stays idle. 572 and 574 drain the line within the tick and hand over to
// 573 and 575 for the next one.
void TForm1::runStep(int16_t step)
{
    switch (step) {
    case 5: Step5(); break;
    case 6: Step6(); break;
    case 9: Step9(); break;
    case 10: Step10(); break;
    case 42: Step42(); break;
    case 44: Step44(); break;
    case 45: Step45(); break;
    case 54: Step54(); break;
    case 55: Step55(); break;
    case 56: Step56(); break;
    case 57: Step57(); break;
    case 58: Step58(); break;
    case 59: Step59(); break;
    case 60: Step60(); break;
    case 66: Step66(); break;
    case 67: Step67(); break;
    case 73: Step73(); break;
    case 74: Step74(); break;
    case 75: Step75(); break;
    case 76: Step76(); break;
    case 77: Step77(); break;
    case 78: Step78(); break;
    case 79: Step79(); break;
    case 80: Step80(); break;
    case 81: Step81(); break;
    case 82: Step82(); break;
    case 83: Step83(); break;
    case 99: Step99(); break;
    case 102: Step102(); break;
    case 104: Step104(); break;
    case 112: Step112(); break;
    case 123: Step123(); break;
    case 124: Step124(); break;
    case 541: Step541(); break;
    case 544: Step544(); break;
    case 545: Step545(); break;
    case 546: Step546(); break;
    case 548: Step548(); break;
    case 550: Step550(); break;
    case 552: Step552(); break;
    case 568: Step568(); break;
    case 571: Step571(); break;
    case 572: drainLine(); SeqState = 573; break;
    case 573: Step573(); break;
    case 574: drainLine(); SeqState = 575; break;
    case 575: Step575(); break;
    case 576: Step576(); break;
    case 599: Step599(); break;
    case 999: Step999(); break;
    default: break;
    }
}

std::string TForm1::portText() const
{
    // Prefers the device path where one is set, else the port number, e.g. "3".
    return Serial1.DevicePath().empty() ? std::to_string(Serial1.Port()) : Serial1.DevicePath();
}

void TForm1::portStepsApplyPort()
{
    const std::string& text = View.CommPortBox.text();
    // Text the serial code takes for a device path is used as it stands. Otherwise the path is
    // cleared and the text is read as a port number, with empty meaning 0. std::stoi throws on
    // text that does not start with a number.
    if (serial::isDevicePathText(text)) {
        Serial1.setDevicePath(text);
    } else {
        Serial1.setDevicePath("");
        Serial1.setPort(text.empty() ? 0 : std::stoi(text));
    }
}

// Opens the port at the job's baud rate on the port from the box. It empties both buffers and the
// received text, and sets the open-wait counter to 0 for Step6.
void TForm1::Step5()
{
    Serial1.setBaudrate(JobBaudRate);
    portStepsApplyPort();
    Serial1.setActive(true);
    Serial1.FlushRx();
    Serial1.FlushTx();
    RxText.clear();
    PortOpenTicks = 0;
    SeqState = 6;
}

// Waits up to 20 ticks, about a second, for the port to become active. The main upload goes on to
// Step10 either way, which reports success or failure itself. The other job goes to 541 once open,
// or to Step9 when the wait runs out.
void TForm1::Step6()
{
    ++PortOpenTicks;
    if (Serial1.Active()) {
        Serial1.FlushRx();
        RxText.clear();
        SeqState = IsMainUpload ? 10 : 541;
    } else if (PortOpenTicks >= 20) {
        SeqState = IsMainUpload ? 10 : 9;
    }
}

void TForm1::Step9()
{
    View.FUpHist.appendLine("Com Port failed to open");
    endJob(JobEnd::PortError, "Com Port failed to open");
}

// Only an open port shows the file button, saves the port settings and leads to the file prompt.
// Either way the label reads e.g. "Port is open on Com 3 at 115200 baud" or "Port did not open on
// …".
void TForm1::Step10()
{
    std::string verb = "did not";
    if (Serial1.Active()) {
        View.BtnChooseFile.show();
        SavePortSettings();
        verb = "is";
    }
    const std::string text =
        "Port " + verb + " open on Com " + portText() + " at " + std::to_string(Serial1.Baudrate()) + " baud";
    View.Label12.setCaption(text);
    View.Label10.hide();
    if (Serial1.Active())
        promptUser(JobPrompt::ChooseFile);
    else
        endJob(JobEnd::PortError, text);
}
