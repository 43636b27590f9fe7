// The boot-block upload: its steps, the "U"/"READY" handshake, the erase
// and the closing exchange; where it goes once the unit has its records.

#include "jobs/upload/BootBlockUpload.h"

#include "jobs/upload/UploadLimits.h"
#include "jobs/upload/UploadReport.h"
#include "serial/TSerial.h"

#include <algorithm>
#include <stdexcept>

// The member `prepared` is declared before `total`, so it is already set when `total` is
// initialised. That is why `total` reads `this->prepared` and not the parameter, which has been
// moved from by then.
BootBlockUpload::BootBlockUpload(JobContext& job, std::shared_ptr<const PreparedUpload> prepared, UploadEnd end,
                                 Pacing pacing)
    : job(job), prepared(std::move(prepared)), end(end), pacing(pacing), total(this->prepared->recordCount())
{
}

// Maps each sequencer step number to the method run on that step. Several steps share one method,
// and each method asks its own sub-object for the next step number instead of reading the current
// step. The table is a function-local static, built once on the first call; `ownsStep` searches
// it.
const std::vector<StepOf<BootBlockUpload>>& BootBlockUpload::steps()
{
    using U = BootBlockUpload;
    // clang-format off
    static const std::vector<StepOf<U>> table = {
        {42, "upload ready", &U::showReady, false},
        {44, "handshake: first U", &U::shakeHands, true},
        {45, "handshake: U until READY", &U::shakeHands, true},
        {54, "send GO", &U::eraseFlash, true},
        {55, "wait for ERASING", &U::eraseFlash, true},
        {56, "erasing", &U::eraseFlash, true},
        {57, "wait for erase end", &U::eraseFlash, true},
        {58, "erase complete or error", &U::eraseFlash, true},
        {59, "wait for erase error block", &U::eraseFlash, true},
        {60, "erase error block", &U::eraseFlash, true},
        {66, "start records", &U::sendRecords, true},
        {67, "wait for record request", &U::sendRecords, true},
        {73, "send UPLOAD DONE", &U::closeUpload, true},
        {74, "wait for THANK YOU", &U::closeUpload, true},
        {75, "upload written", &U::takeWritten, true},
        {76, "unit re-booting", &U::awaitReboot, true},
        {77, "version query", &U::askUnit, true},
        {78, "wait for version", &U::askUnit, true},
        {79, "checksum query", &U::askUnit, true},
        {80, "wait for checksum", &U::askUnit, true},
        {81, "compare checksums", &U::takeChecksum, true},
        {82, "upload complete", &U::finish, false},
        {83, "upload failed", &U::halt, false},
        {99, "time-out", &U::timedOut, false},
        {999, "resend record", &U::sendRecords, true},
    };
    // clang-format on
    return table;
}

// Clearing `handshake` and `erase` makes the next `shakeHands` build a fresh `BootHandshake` whose
// first tick sends the first "U". The erase then begins again at step 54. With `askFirst`, the
// query steps run before step 44, and `uploadUnlessCurrent` leads to 44 afterwards.
void BootBlockUpload::start(bool waitUntilAnswered, bool askFirst)
{
    waitForUnit = waitUntilAnswered;
    startTime = job.clock.timeOfDay();
    handshake.reset();
    erase.reset();
    if (askFirst) {
        askWhatTheUnitHolds();
        return;
    }
    job.sequencer.go(44);
}

// Examples: `stageAt(44)` and `stageAt(54)` give NotWritten, `stageAt(60)` and `stageAt(999)` give
// Writing, and `stageAt(75)` gives Written.
BootBlockUpload::Stage BootBlockUpload::stageAt(int16_t step)
{
    // Step 54 sends "GO"; step 75 follows "THANK YOU"; 999 sends a record
    // again.
    if (step <= 54)
        return Stage::NotWritten;
    if (step >= 75 && step != 999)
        return Stage::Written;
    return Stage::Writing;
}

bool BootBlockUpload::ownsStep(int16_t step)
{
    const auto& table = steps();
    return std::any_of(table.begin(), table.end(), [step](const auto& s) { return s.number == step; });
}

// Static, so it works only on the job it is handed and can run before any upload object exists.
void BootBlockUpload::showStarting(JobContext& job, bool askFirst)
{
    job.log.begin();
    job.log.restartClock();
    job.showUploadText(TextRole::Prompt, "");
    job.showUploadText(TextRole::Status, "");
    job.showUploadText(TextRole::Result, "");
    job.showUploadText(TextRole::Advice, "DO NOT INTERRUPT UPLOAD");
    job.tellScene({JobScene::Kind::UploadStarting});
    job.showUploadText(TextRole::Progress, askFirst ? "Querying unit software version ..." : "POWER UP THE UNIT, NOW");
}

void BootBlockUpload::showReady()
{
    job.showUploadText(TextRole::Progress, "");
    job.showUploadText(TextRole::Result, "THE UNIT MUST BE OFF");
    job.showUploadText(TextRole::Prompt, "Click on <Start Upload> button");
    showUploadSize();
    job.tellScene({JobScene::Kind::UploadReady});
    job.promptUser(JobPrompt::StartUpload);
}

// The handshake is built on the first tick of step 44. On "READY", the `FlashErase` is made with
// the current pacing and takes over at its own first step. On a time-out, the text is stored for
// step 99 before jumping there.
void BootBlockUpload::shakeHands()
{
    if (!handshake) {
        handshake.emplace(job, waitForUnit);
        job.tellPhase(JobPhase::Handshake);
    }
    switch (handshake->tick()) {
    case BootHandshake::Outcome::Going: job.sequencer.go(handshake->step()); return;
    case BootHandshake::Outcome::Answered:
        erase.emplace(job, fast());
        job.tellPhase(JobPhase::Erase);
        job.sequencer.go(erase->step());
        return;
    case BootHandshake::Outcome::TimedOut:
        timeoutText = "Timed out waiting for response";
        job.sequencer.go(99);
        return;
    }
}

// Only `shakeHands` leads to steps 54 to 60, and it creates `erase` first, so the guard catches a
// sequencer sent to these steps directly.
void BootBlockUpload::eraseFlash()
{
    if (!erase)
        throw std::logic_error("the flash is erased before the handshake");
    switch (erase->tick()) {
    case FlashErase::Outcome::Going: job.sequencer.go(erase->step()); return;
    // With `afterWritten` at 0 this upload also runs the re-boot and checksum steps itself.
    // `SecondsAfterRecords(total)` is passed into the transfer's progress reports for that later
    // time; otherwise 0 is passed.
    case FlashErase::Outcome::Erased:
        // A factory job ends with its last record.
        transfer.emplace(job, prepared, fast(), end.afterWritten == 0 ? SecondsAfterRecords(total) : 0);
        job.tellPhase(JobPhase::Transfer);
        job.sequencer.go(transfer->step());
        return;
    case FlashErase::Outcome::TimedOut:
        timeoutText = erase->message();
        job.sequencer.go(99);
        return;
    // Too many erase errors go through `unitGaveOut`, which puts the reason on screen, in the
    // history and in the capture. `takeEraseEnd` has already shown an unexpected reply, so that
    // case ends the job directly. On Ended, the job was already ended inside `FlashErase`.
    case FlashErase::Outcome::TooManyErrors: unitGaveOut(JobEnd::UnitFailure, erase->message()); return;
    case FlashErase::Outcome::Unexpected: job.endJob(JobEnd::UnitFailure, erase->message()); return;
    case FlashErase::Outcome::Ended: return;
    }
}

// `endJob` comes last, after the scene, history, screen and capture have the message.
void BootBlockUpload::unitGaveOut(JobEnd kind, const std::string& message)
{
    job.tellScene({JobScene::Kind::UploadStopped, 0, end.offerRepeat});
    job.addHistory(message);
    job.showUploadText(TextRole::Progress, message);
    job.showUploadText(TextRole::Advice, "");
    job.captureLine(message, "[err]");
    job.endJob(kind, message);
}

// The exchange is made once and kept. On "THANK YOU" the upload moves to step 75.
void BootBlockUpload::closeUpload()
{
    if (!closing) {
        closing.emplace(job);
        job.tellPhase(JobPhase::Closing);
    }
    switch (closing->tick()) {
    case ClosingExchange::Outcome::Going: job.sequencer.go(closing->step()); return;
    case ClosingExchange::Outcome::Written: job.sequencer.go(75); return;
    case ClosingExchange::Outcome::TimedOut:
        timeoutText = closing->timedOutText();
        job.sequencer.go(99);
        return;
    }
}

// A non-zero `afterWritten` hands control to the owner's step and does nothing else here.
// Otherwise, a file of fewer than `VerifiedFromBlocks` records skips the re-boot and query and
// goes straight to step 82. A larger file switches the line to the application rate, because the
// re-booted unit is asked at that rate in step 76.
void BootBlockUpload::takeWritten()
{
    if (end.afterWritten != 0) {
        job.sequencer.go(end.afterWritten);
        return;
    }
    uploadFileChecksum = prepared->records.trailer();
    job.showUploadText(TextRole::Progress, "");
    job.tellScene({JobScene::Kind::UploadWritten});
    showResult("Software Upload complete");
    job.helpContext = 5;
    if (total < upload::VerifiedFromBlocks) {
        job.sequencer.go(82);
        return;
    }
    job.showUploadText(TextRole::Prompt, "Unit re-booting, wait ...");
    reboot.emplace(fast());
    job.tellPhase(JobPhase::Reboot);
    job.setRate(upload::ApplicationBaud);
    job.sequencer.go(76);
}

// Step 83 is reached when the unit reports FAILED during the records.
void BootBlockUpload::halt()
{
    showResult("Software upload halted");
    job.showUploadText(TextRole::Advice, "Click on <Close> button");
    job.tellScene({JobScene::Kind::UploadHalted});
    job.endJob(JobEnd::UnitFailure, "Upload failed");
}

// `timeoutText` is set by whichever wait gave up, just before it jumped to step 99.
void BootBlockUpload::timedOut()
{
    job.tellScene({JobScene::Kind::UploadStopped, 0, end.offerRepeat});
    job.addHistory(timeoutText);
    job.showUploadText(TextRole::Progress, timeoutText);
    job.showUploadText(TextRole::Advice, "");
    job.endJob(JobEnd::TimedOut, timeoutText);
}

void BootBlockUpload::showResult(const std::string& text)
{
    resultText = text;
    job.showUploadText(TextRole::Result, text);
}

// True only once the records have begun, while the transfer waits, and while the sequencer stands
// at step 67. So the receive path answers a request only during that step.
bool BootBlockUpload::waitsForRecordRequest() const
{
    return transfer && transfer->waitsForRequest() && job.sequencer.current() == 67;
}

// Precondition: `waitsForRecordRequest()` is true, since `transfer` is dereferenced here without a
// check.
void BootBlockUpload::takeRecordRequest()
{
    followRecords(transfer->takeRequest());
}

void BootBlockUpload::sendRecords()
{
    if (!transfer)
        throw std::logic_error("records are sent before the erase");
    followRecords(transfer->tick());
}

// Shared by the tick and the receive path, so a request has the same effect whichever one took it.
// All sent leads to the closing exchange at 73, and a unit's FAILED leads to 83.
void BootBlockUpload::followRecords(RecordTransfer::Outcome outcome)
{
    switch (outcome) {
    case RecordTransfer::Outcome::Going: job.sequencer.go(transfer->step()); return;
    case RecordTransfer::Outcome::AllSent: job.sequencer.go(73); return;
    case RecordTransfer::Outcome::UnitFailed: job.sequencer.go(83); return;
    case RecordTransfer::Outcome::GaveOut: unitGaveOut(transfer->endKind(), transfer->message()); return;
    case RecordTransfer::Outcome::Ended: return;
    }
}
