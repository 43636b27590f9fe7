// The boot-block upload: its steps, the "U"/"READY" handshake, the erase
// and the closing exchange; where it goes once the unit has its records.

#include "jobs/upload/BootBlockUpload.h"

#include "jobs/upload/UploadLimits.h"
#include "serial/TSerial.h"

#include <algorithm>

BootBlockUpload::BootBlockUpload(JobContext& job, std::shared_ptr<const PreparedUpload> prepared, UploadEnd end,
                                 Pacing pacing)
    : job(job), prepared(std::move(prepared)), end(end), pacing(pacing), total(this->prepared->recordCount())
{
}

const std::vector<StepOf<BootBlockUpload>>& BootBlockUpload::steps()
{
    using U = BootBlockUpload;
    // clang-format off
    static const std::vector<StepOf<U>> table = {
        {42, "upload ready", &U::showReady, false},
        {44, "handshake: first U", &U::sendFirstU, true},
        {45, "handshake: U until READY", &U::awaitReady, true},
        {54, "send GO", &U::sendGo, true},
        {55, "wait for ERASING", &U::awaitErasing, true},
        {56, "erasing", &U::showErasing, true},
        {57, "wait for erase end", &U::awaitEraseEnd, true},
        {58, "erase complete or error", &U::takeEraseEnd, true},
        {59, "wait for erase error block", &U::awaitErrorBlock, true},
        {60, "erase error block", &U::showErrorBlock, true},
        {66, "start records", &U::startRecords, true},
        {67, "wait for record request", &U::awaitRecordRequest, true},
        {73, "send UPLOAD DONE", &U::sendUploadDone, true},
        {74, "wait for THANK YOU", &U::awaitThankYou, true},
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
        {999, "resend record", &U::resendRecord, true},
    };
    // clang-format on
    return table;
}

void BootBlockUpload::start(bool waitUntilAnswered, bool askFirst)
{
    waitForUnit = waitUntilAnswered;
    startTime = job.clock.timeOfDay();
    tries = 0;
    if (askFirst) {
        askWhatTheUnitHolds();
        return;
    }
    job.sequencer.go(44);
}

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

void BootBlockUpload::writeU()
{
    job.link.sendText("U", "U");
}

void BootBlockUpload::sendFirstU()
{
    writeU();
    ++tries;
    job.sequencer.go(45);
}

void BootBlockUpload::awaitReady()
{
    timeoutText = "Timed out waiting for response";
    if (job.link.received().find("READY") != std::string::npos) {
        job.tellUnitAnswered();
        job.setTextShown(TextScreen::Upload, TextRole::Advice, true);
        job.sequencer.go(54);
        return;
    }
    if (waitForUnit) {
        if (!job.link.takeStrayBytes("READY").empty())
            job.tellStrayBytes("Something answers, but not as a unit in its boot block");
        writeU();
        return;
    }
    writeU();
    ++tries;
    if (tries > upload::HandshakeTryLimit)
        job.sequencer.go(99);
}

void BootBlockUpload::sendGo()
{
    if (!job.recordUnitStart())
        return;
    blocksSent = 0;
    job.addHistory("Got U,READY handshake");
    job.addHistory("Sending GO");
    job.showUploadText(TextRole::Progress, "Got READY, sending GO...");
    job.link.sendCommand("", "GO", false);
    wait = ReplyWait(upload::UnitReplyTickLimit, "waiting for Erasing message");
    job.sequencer.go(55);
}

void BootBlockUpload::awaitErasing()
{
    awaitReply("ERASING", '\r', 56);
}

void BootBlockUpload::showErasing()
{
    job.addHistory("Erasing...");
    job.showUploadText(TextRole::Progress, "Erasing...");
    wait = ReplyWait(wait.limit(), "waiting for Erase Complete/Timeout");
    job.sequencer.go(57);
}

void BootBlockUpload::awaitEraseEnd()
{
    awaitReply("ERASE", '\r', 58);
}

void BootBlockUpload::takeEraseEnd()
{
    if (reply.find("ERASE ERROR") != std::string::npos) {
        // A unit that reports erase errors without end would hold a fast or
        // unattended job for ever.
        if (fast() && ++eraseErrorReports > upload::FastEraseErrorLimit) {
            unitGaveOut(JobEnd::UnitFailure,
                        "The unit reported more than " + std::to_string(upload::FastEraseErrorLimit) + " erase errors");
            return;
        }
        job.addHistory(reply);
        job.showUploadText(TextRole::Progress, reply);
        wait = ReplyWait(wait.limit(), "waiting for Error Block");
        job.sequencer.go(59);
    } else if (reply.find("COMPLETE") != std::string::npos) {
        job.addHistory("Erase complete");
        job.showUploadText(TextRole::Progress, "Erase complete...");
        job.sequencer.go(66);
    } else {
        job.showUploadText(TextRole::Progress, "unexpected response: " + reply);
        job.endJob(JobEnd::UnitFailure, "unexpected response: " + reply);
    }
}

void BootBlockUpload::awaitErrorBlock()
{
    awaitReply("BLOCK", '\r', 60);
    job.captureLine(reply, "[in]");
}

void BootBlockUpload::showErrorBlock()
{
    job.addHistory(reply);
    job.showUploadText(TextRole::Progress, reply);
    wait = ReplyWait(wait.limit(), "waiting for Erase Complete/Timeout");
    job.sequencer.go(57);
}

void BootBlockUpload::unitGaveOut(JobEnd kind, const std::string& message)
{
    job.tellScene({JobScene::Kind::UploadStopped, 0, end.offerRepeat});
    job.addHistory(message);
    job.showUploadText(TextRole::Progress, message);
    job.showUploadText(TextRole::Advice, "");
    job.captureLine(message, "[err]");
    job.endJob(kind, message);
}

void BootBlockUpload::sendUploadDone()
{
    job.link.sendCommand("", "UPLOAD DONE", false);
    wait = ReplyWait(upload::UnitReplyTickLimit, "waiting for Thank You");
    showResult("Upload done...");
    job.sequencer.go(74);
}

void BootBlockUpload::awaitThankYou()
{
    awaitReply("THANK YOU", '\r', 75);
}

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
    rebootTicks = 0;
    job.serial.setBaudrate(upload::ApplicationBaud);
    job.sequencer.go(76);
}

void BootBlockUpload::halt()
{
    showResult("Software upload halted");
    job.showUploadText(TextRole::Advice, "Click on <Close> button");
    job.tellScene({JobScene::Kind::UploadHalted});
    job.endJob(JobEnd::UnitFailure, "Upload failed");
}

void BootBlockUpload::timedOut()
{
    job.tellScene({JobScene::Kind::UploadStopped, 0, end.offerRepeat});
    job.addHistory(timeoutText);
    job.showUploadText(TextRole::Progress, timeoutText);
    job.showUploadText(TextRole::Advice, "");
    job.endJob(JobEnd::TimedOut, timeoutText);
}

void BootBlockUpload::awaitReply(const std::string& expected, char terminator, int16_t successStep)
{
    ReplyWait::Outcome got = wait.tick(job.link, expected, terminator);
    switch (got.state) {
    case ReplyWait::State::Waiting: reply.clear(); return;
    case ReplyWait::State::Replied:
        reply = std::move(got.reply);
        job.sequencer.go(successStep);
        return;
    case ReplyWait::State::TimedOut:
        reply.clear();
        timeoutText = wait.timedOutText();
        job.sequencer.go(99);
        return;
    }
}

void BootBlockUpload::showResult(const std::string& text)
{
    resultText = text;
    job.showUploadText(TextRole::Result, text);
}
