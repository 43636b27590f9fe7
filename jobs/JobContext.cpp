/*
 * Holds the references that every part of a job shares and turns the job's actions into events for
 * its observers. Screen text is kept per screen and role in lines, so observers hear of a line
 * only when its text or visibility changes. History lines are passed on every time and never
 * stored. Waiting for the user and ending a job both stop the sequencer before observers are told,
 * and an end is written to the log before any observer hears of it.
 */
#include "jobs/JobContext.h"

#include "capture/CaptureFile.h"
#include "common/ShortText.h"
#include "jobs/JobLog.h"
#include "jobs/JobLogObserver.h"
#include "serial/TSerial.h"

#include <stdexcept>

JobContext::JobContext(TSerial& serial, CaptureFile& capture, UserInterface& ui, Clock& clock,
                       StepSequencer& sequencer, UnitLink& link, JobObservers& observers, JobLogObserver& log)
    : serial(serial), capture(capture), ui(ui), clock(clock), sequencer(sequencer), link(link), log(log),
      observers(observers)
{
}

// Throws logic_error for a screen and role that lines does not hold, such as the history, which
// has no stored line.
JobContext::TextLine& JobContext::textLine(TextScreen screen, TextRole role)
{
    for (TextLine& line : lines)
        if (line.screen == screen && line.role == role)
            return line;
    throw std::logic_error("no such line of text on this screen");
}

// Text is cut to length before the comparison, so a new text that differs only past the cut tells
// nobody.
void JobContext::showText(TextScreen screen, TextRole role, const std::string& text)
{
    TextLine& line = textLine(screen, role);
    std::string cut = shortText(text);
    if (cut == line.text)
        return;
    line.text = std::move(cut);
    tellText(JobText{screen, role, JobText::Change::Set, line.text, line.visible});
}

void JobContext::setTextShown(TextScreen screen, TextRole role, bool visible)
{
    TextLine& line = textLine(screen, role);
    if (line.visible == visible)
        return;
    line.visible = visible;
    tellText(JobText{screen, role, JobText::Change::Set, line.text, visible});
}

void JobContext::addHistory(const std::string& line)
{
    tellText(JobText{TextScreen::Factory, TextRole::History, JobText::Change::HistoryAdded, line, true});
}

void JobContext::replaceHistoryLine(const std::string& line)
{
    tellText(JobText{TextScreen::Factory, TextRole::History, JobText::Change::HistoryLastReplaced, line, true});
}

void JobContext::restartHistory(const std::string& text)
{
    tellText(JobText{TextScreen::Factory, TextRole::History, JobText::Change::HistoryRestarted, text, true});
}

void JobContext::tellText(const JobText& text)
{
    observers.tell([&](JobObserver& o) { o.jobText(text); });
}

void JobContext::reportProgress(JobProgress::Phase phase, int sent, int total, const std::string& text,
                                double secondsAfter)
{
    const JobProgress progress{phase, sent, total, text, secondsAfter};
    observers.tell([&](JobObserver& o) { o.jobProgress(progress); });
}

void JobContext::tellScene(JobScene scene)
{
    observers.tell([&](JobObserver& o) { o.jobScene(scene); });
}

void JobContext::tellVerdict(JobVerdict verdict)
{
    observers.tell([&](JobObserver& o) { o.jobVerdict(verdict); });
}

void JobContext::tellPhase(JobPhase phase)
{
    observers.tell([&](JobObserver& o) { o.jobPhase(phase); });
}

void JobContext::tellUnitAnswered()
{
    observers.tell([](JobObserver& o) { o.jobUnitAnswered(); });
}

void JobContext::tellStrayBytes(const std::string& said)
{
    observers.tell([&](JobObserver& o) { o.jobStrayBytes(said); });
}

void JobContext::tellNotice(const std::string& notice)
{
    observers.tell([&](JobObserver& o) { o.jobNotice(notice); });
}

void JobContext::captureLine(const std::string& text, const std::string& tag)
{
    if (capture.CaptureEnabled())
        capture.CaptureLine(text, tag);
}

// The state is told after closing so the screens show capture as off, and then any failure the
// close met is shown.
void JobContext::closeCapture()
{
    capture.CloseCapture();
    showCaptureState();
    reportCaptureFailure();
}

void JobContext::reportCaptureFailure()
{
    if (const std::string failure = capture.takeFailure(); !failure.empty()) {
        showCaptureState();
        showError(failure);
    }
}

void JobContext::showCaptureState()
{
    tellScene({capture.CaptureEnabled() ? JobScene::Kind::CaptureOn : JobScene::Kind::CaptureOff});
}

// The sequencer stops first, so no tick runs a step while the user is being asked.
void JobContext::promptUser(JobPrompt prompt)
{
    sequencer.stop();
    observers.tell([&](JobObserver& o) { o.jobWaiting(prompt); });
}

void JobContext::setRate(uint16_t baud)
{
    if (!serial.setBaudrate(baud))
        showError(serial.takeErrorText());
}

// A gate that says no records a declined unit and ends the job as interrupted, with no error box.
// The unit's start is written to the log only when the gate passes or there is no gate.
bool JobContext::recordUnitStart()
{
    if (mayTakeUnit && !mayTakeUnit()) {
        log.declineUnit();
        endJob(JobEnd::Interrupted, "The lot is complete: this unit was not touched", false);
        return false;
    }
    const std::string failure = log.recordStart();
    if (failure.empty())
        return true;
    fileFailed(failure + "; the unit was not touched, since its record could not be written");
    return false;
}

// Stopping the sequencer first keeps further steps from running after the end. When the log cannot
// take the end, observers hear a file error that quotes the end that was meant, in place of that
// end.
void JobContext::endJob(JobEnd kind, const std::string& message, bool shownAsError)
{
    sequencer.stop();
    lockTransferSetting();
    // The unit's line is written before anyone hears of the end: a unit
    // whose end is not on record ends as a file error, never as passed.
    JobResult result{kind, message, shownAsError};
    if (const std::string failure = log.recordEnd(result); !failure.empty()) {
        const std::string said = message.empty() ? JobEndText(kind) : message;
        result = JobResult{JobEnd::FileError, failure + "; the unit's end (" + said + ") is not on record", true};
        showError(result.message);
    }
    observers.tell([&](JobObserver& o) { o.jobEnded(result); });
}

void JobContext::failJob(JobEnd kind, const std::string& message)
{
    // The job ends now, not when the user has read the box.
    log.markEnd();
    showError(message);
    endJob(kind, message, true);
}

// The message goes into the history only when the factory screen is in use.
void JobContext::fileFailed(const std::string& message)
{
    if (screen == TextScreen::Factory)
        addHistory(message);
    failJob(JobEnd::FileError, message);
}

// The setting is reported as locked while the sequencer says it is talking to the unit, and as
// open otherwise.
void JobContext::lockTransferSetting()
{
    tellScene({sequencer.talkingToUnit() ? JobScene::Kind::TransferLocked : JobScene::Kind::TransferOpen});
}
