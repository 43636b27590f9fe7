#include "jobs/upload/BootBlockUpload.h"

#include "firmware/FileError.h"
#include "jobs/upload/UploadLimits.h"
#include "jobs/upload/UploadReport.h"
#include "serial/TSerial.h"

#include <algorithm>
#include <cmath>

BootBlockUpload::BootBlockUpload(JobContext& job, std::shared_ptr<const PreparedUpload> prepared, UploadEnd end,
                                 Pacing pacing)
    : job(job), prepared(std::move(prepared)), end(end), pacing(pacing), total(this->prepared->recordCount())
{
}

const std::vector<PartStep<BootBlockUpload>>& BootBlockUpload::steps()
{
    using U = BootBlockUpload;
    // clang-format off
    static const std::vector<PartStep<U>> table = {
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
        {77, "version query", &U::queryVersion, true},
        {78, "wait for version", &U::awaitVersion, true},
        {79, "checksum query", &U::queryChecksum, true},
        {80, "wait for checksum", &U::awaitChecksum, true},
        {81, "compare checksums", &U::takeChecksum, true},
        {82, "upload complete", &U::finish, false},
        {83, "upload failed", &U::halt, false},
        {99, "time-out", &U::timedOut, false},
        {999, "resend record", &U::resendRecord, true},
    };
    // clang-format on
    return table;
}

void BootBlockUpload::start(bool waitUntilAnswered)
{
    waitForUnit = waitUntilAnswered;
    startTime = job.clock.timeOfDay();
    job.link.tries = 0;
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

bool BootBlockUpload::waitsForRecordRequest() const
{
    return fast() && job.sequencer.current() == 67;
}

void BootBlockUpload::sendRecord()
{
    job.link.received.clear();
    if (job.capture.CaptureEnabled())
        job.capture.CaptureRecord(blockRecord.data());
    job.link.sendBytes(blockRecord);
}

void BootBlockUpload::sendNextRecord()
{
    // Record N is taken from its own place, so a stale record can never go
    // out as the next one.
    if (blocksSent >= prepared->records.blockTotal()) {
        job.fileFailed(firmware::FileError("read", prepared->recordFile,
                                           "the file ends before record " + std::to_string(blocksSent + 1))
                           .what());
        return;
    }
    const auto record = prepared->records.record(blocksSent);
    std::copy(record.begin(), record.end(), blockRecord.begin());
    sendRecord();
    ++blocksSent;
    showProgress();
}

void BootBlockUpload::sendCurrentRecordAgain()
{
    // Before the first record there is nothing to send again: whatever the
    // record buffer holds belongs to no one, so the first record goes.
    if (blocksSent == 0)
        sendNextRecord();
    else
        sendRecord();
}

void BootBlockUpload::showStarting(JobContext& job)
{
    job.log.begin();
    job.log.restartClock();
    job.showUploadText(TextRole::Prompt, "");
    job.showUploadText(TextRole::Status, "");
    job.showUploadText(TextRole::Result, "");
    job.showUploadText(TextRole::Advice, "DO NOT INTERRUPT UPLOAD");
    job.view.Label10.setFontSize(14);
    job.view.Label10.setColour(Colour::Red);
    job.view.BtnStartRun.hide();
    job.view.BtnBackToStart.hide();
    job.view.Label8.setColour(Colour::Black);
    job.view.Label15.setColour(Colour::Black);
    job.view.Label2.setFontSize(13);
    job.showUploadText(TextRole::Progress, "POWER UP THE UNIT, NOW");
}

void BootBlockUpload::showReady()
{
    job.showUploadText(TextRole::Progress, "");
    job.showUploadText(TextRole::Result, "THE UNIT MUST BE OFF");
    job.view.Label15.setFontSize(12);
    job.view.Label15.setColour(Colour::Red);
    job.showUploadText(TextRole::Prompt, "Click on <Start Upload> button");
    job.view.BtnStartRun.show();
    job.view.Label4.setColour(Colour::Blue);
    job.view.Label4.setFontSize(12);
    showUploadSize();
    job.view.Label8.setColour(Colour::Blue);
    job.promptUser(JobPrompt::StartUpload);
}

void BootBlockUpload::writeU()
{
    job.link.sendText("U", "U");
}

void BootBlockUpload::sendFirstU()
{
    writeU();
    ++job.link.tries;
    job.sequencer.go(45);
}

void BootBlockUpload::awaitReady()
{
    job.link.waitText = "waiting for response";
    if (job.link.received.find("READY") != std::string::npos) {
        job.setTextShown(TextScreen::Upload, TextRole::Advice, true);
        job.sequencer.go(54);
        return;
    }
    writeU();
    if (waitForUnit)
        return;
    ++job.link.tries;
    if (job.link.tries > upload::HandshakeTryLimit)
        job.sequencer.go(99);
}

void BootBlockUpload::sendGo()
{
    blocksSent = 0;
    job.addHistory("Got U,READY handshake");
    job.addHistory("Sending GO");
    job.showUploadText(TextRole::Progress, "Got READY, sending GO...");
    job.link.sendCommand("", "GO", false);
    job.link.waitLimit = upload::UnitReplyTickLimit;
}

void BootBlockUpload::awaitErasing()
{
    job.link.waitText = "waiting for Erasing message";
    job.link.reply = job.link.waitReply("ERASING", '\r', 99, 56);
}

void BootBlockUpload::showErasing()
{
    job.addHistory("Erasing...");
    job.showUploadText(TextRole::Progress, "Erasing...");
    job.link.waitTicks = 0;
    job.sequencer.go(57);
}

void BootBlockUpload::awaitEraseEnd()
{
    job.link.waitText = "waiting for Erase Complete/Timeout";
    job.link.reply = job.link.waitReply("ERASE", '\r', 99, 58);
}

void BootBlockUpload::takeEraseEnd()
{
    if (job.link.reply.find("ERASE ERROR") != std::string::npos) {
        // A unit that reports erase errors without end would hold a fast or
        // unattended job for ever.
        if (fast() && ++eraseErrorReports > upload::FastEraseErrorLimit) {
            unitGaveOut(JobEnd::UnitFailure,
                        "The unit reported more than " + std::to_string(upload::FastEraseErrorLimit) + " erase errors");
            return;
        }
        job.addHistory(job.link.reply);
        job.showUploadText(TextRole::Progress, job.link.reply);
        job.link.waitTicks = 0;
        job.sequencer.go(59);
    } else if (job.link.reply.find("COMPLETE") != std::string::npos) {
        job.addHistory("Erase complete");
        job.showUploadText(TextRole::Progress, "Erase complete...");
        job.sequencer.go(66);
    } else {
        job.showUploadText(TextRole::Progress, "unexpected response: " + job.link.reply);
        job.endJob(JobEnd::UnitFailure, "unexpected response: " + job.link.reply);
    }
}

void BootBlockUpload::awaitErrorBlock()
{
    job.link.waitText = "waiting for Error Block";
    job.link.reply = job.link.waitReply("BLOCK", '\r', 99, 60);
    job.captureLine(job.link.reply, "[in]");
}

void BootBlockUpload::showErrorBlock()
{
    job.addHistory(job.link.reply);
    job.showUploadText(TextRole::Progress, job.link.reply);
    job.link.waitTicks = 0;
    job.sequencer.go(57);
}

void BootBlockUpload::startRecords()
{
    job.view.Gauge.setMaxValue(total);
    job.view.Gauge.show();
    job.link.waitTicks = 0;
    if (fast()) {
        job.link.waitLimit = fastResendTicks();
        silentResends = 0;
    }
    job.addHistory("Sending FlashCode...");
    job.addHistory("Sending Lines...");
    job.sequencer.go(67);
}

void BootBlockUpload::awaitRecordRequest()
{
    job.link.waitText = "waiting for SEND BLOCK message";
    job.link.reply.clear();
    if (++job.link.waitTicks >= job.link.waitLimit) {
        job.sequencer.go(999);
        return;
    }
    takeRecordRequest();
}

void BootBlockUpload::takeRecordRequest()
{
    job.link.takeRecordRequest([this](const std::string&) { answerBlockRequest(); });
}

namespace {

enum class BlockRequest { Next, Again, Failed, Doubtful };

// Only a reply that is plainly "SEND BLOCK" moves on: a record written twice
// is harmless, a skipped one is not.
BlockRequest blockRequest(const std::string& reply)
{
    const auto first = reply.find_first_not_of("\r\n");
    const auto last = reply.find_last_not_of("\r\n");
    const std::string text = first == std::string::npos ? std::string() : reply.substr(first, last - first + 1);
    if (text == "SEND BLOCK")
        return BlockRequest::Next;
    if (text.find("RESEND") != std::string::npos)
        return BlockRequest::Again;
    if (text.find("FAILED") != std::string::npos)
        return BlockRequest::Failed;
    return BlockRequest::Doubtful;
}

} // namespace

void BootBlockUpload::answerBlockRequest()
{
    silentResends = 0;
    switch (blockRequest(job.link.reply)) {
    case BlockRequest::Again:
    case BlockRequest::Doubtful:
        if (fast() && ++repeatedRequests > upload::FastRepeatedRequestLimit) {
            unitGaveOut(JobEnd::UnitFailure, "The unit asked for block " + std::to_string(std::max(blocksSent, 1)) +
                                                 " of " + std::to_string(total) + " again more than " +
                                                 std::to_string(upload::FastRepeatedRequestLimit) + " times in a row");
            return;
        }
        sendCurrentRecordAgain();
        if (job.sequencer.idle())
            return;
        job.link.waitTicks = 0;
        job.sequencer.go(67);
        break;
    case BlockRequest::Next:
        repeatedRequests = 0;
        if (blocksSent == total) {
            // The closing exchange waits the full reply limit, fast or not.
            if (fast())
                job.link.waitLimit = upload::UnitReplyTickLimit;
            job.sequencer.go(73);
        } else {
            sendNextRecord();
            if (job.sequencer.idle())
                return;
            job.link.waitTicks = 0;
            job.sequencer.go(67);
        }
        break;
    case BlockRequest::Failed:
        job.showUploadText(TextRole::Progress, "Upload failed");
        job.showUploadText(TextRole::Prompt, "");
        job.closeCapture();
        job.sequencer.go(83);
        break;
    }
}

void BootBlockUpload::unitGaveOut(JobEnd kind, const std::string& message)
{
    job.view.BtnBackToStart.show();
    if (end.offerRepeat)
        job.view.BtnRepeatUpload.show();
    job.addHistory(message);
    job.showUploadText(TextRole::Progress, message);
    job.showUploadText(TextRole::Advice, "");
    job.captureLine(message, "[err]");
    job.endJob(kind, message);
}

int16_t BootBlockUpload::fastResendTicks() const
{
    // A few record times on the line, and never less than a second.
    const double recordSeconds = upload::LineBytesPerRecord * 10.0 / std::max<uint16_t>(job.serial.Baudrate(), 1);
    const double seconds = std::max(upload::FastResendMinSeconds, upload::FastResendRecordTimes * recordSeconds);
    return static_cast<int16_t>(std::ceil(seconds / SequencerTickSeconds));
}

void BootBlockUpload::resendRecord()
{
    if (fast() && silentResends >= upload::FastSilentResendLimit) {
        unitStoppedAnswering();
        return;
    }
    if (fast())
        ++silentResends;
    job.link.received.clear();
    job.captureLine("resend", "[out]");
    sendCurrentRecordAgain();
    if (job.sequencer.idle())
        return;
    // The step waits a long time between tries: a silent unit must not look
    // like a job that stands still.
    const std::string notice =
        "No answer for block " + std::to_string(blocksSent) + " of " + std::to_string(total) + ", sending it again";
    job.tellNotice(notice);
    job.link.waitTicks = 0;
    job.sequencer.go(67);
}

void BootBlockUpload::unitStoppedAnswering()
{
    unitGaveOut(JobEnd::TimedOut,
                "The unit stopped answering at block " + std::to_string(blocksSent) + " of " + std::to_string(total));
}

void BootBlockUpload::sendUploadDone()
{
    job.link.sendCommand("", "UPLOAD DONE", false);
    job.showUploadText(TextRole::Result, "Upload done...");
}

void BootBlockUpload::awaitThankYou()
{
    job.link.waitText = "waiting for Thank You";
    job.link.reply = job.link.waitReply("THANK YOU", '\r', 99, 75);
}

void BootBlockUpload::takeWritten()
{
    if (end.afterWritten != 0) {
        job.sequencer.go(end.afterWritten);
        return;
    }
    uploadFileChecksum = prepared->records.trailer();
    job.showUploadText(TextRole::Progress, "");
    job.view.Gauge.hide();
    job.showUploadText(TextRole::Result, "Software Upload complete");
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

void BootBlockUpload::awaitReboot()
{
    ++rebootTicks;
    // Fast transfer asks at once: the first answer shows the unit is up.
    if (rebootTicks == upload::RebootTicks || fast()) {
        // A query every interval: step 77's tick and the wait's ticks.
        job.link.waitLimit = fast() ? upload::FastQueryIntervalTicks - 1 : upload::QueryReplyTickLimit;
        job.showUploadText(TextRole::Prompt, "Querying unit memory checksum ...");
        job.link.tries = 0;
        job.sequencer.go(77);
    }
}

void BootBlockUpload::queryVersion()
{
    job.link.sendCommand("0000", "SWR?", true);
    ++job.link.tries;
}

void BootBlockUpload::awaitVersion()
{
    job.link.waitText = "waiting for SWR=";
    job.link.reply = job.link.waitReply("SWR=", '\n', 77, 79);
    const int16_t tryLimit = fast() ? upload::FastQueryTryLimit : upload::QueryTryLimit;
    if (job.sequencer.current() == 77 && job.link.tries == tryLimit)
        job.sequencer.go(99);
}

void BootBlockUpload::queryChecksum()
{
    job.link.sendCommand("0000", "FCS?", true);
    job.link.waitLimit = upload::ChecksumReplyTickLimit;
}

void BootBlockUpload::awaitChecksum()
{
    job.link.waitText = "waiting for FCS";
    job.link.reply = job.link.waitReply("FCS", '\n', 99, 81);
}

void BootBlockUpload::takeChecksum()
{
    auto main = job.link.reply.find("Main");
    std::size_t start = main == std::string::npos ? 4 : main + 5;
    unitChecksum = start < job.link.reply.size() ? job.link.reply.substr(start, 4) : std::string();
    showChecksumVerdict();
    job.sequencer.go(82);
}

void BootBlockUpload::halt()
{
    job.showUploadText(TextRole::Result, "Software upload halted");
    job.view.Label10.setFontSize(12);
    job.view.Label10.setColour(Colour::Blue);
    job.showUploadText(TextRole::Advice, "Click on <Close> button");
    job.view.BtnRepeatUpload.show();
    job.view.BtnBackToStart.show();
    job.endJob(JobEnd::UnitFailure, "Upload failed");
}

void BootBlockUpload::timedOut()
{
    job.view.BtnBackToStart.show();
    if (end.offerRepeat)
        job.view.BtnRepeatUpload.show();
    job.addHistory("Timed out " + job.link.waitText);
    job.showUploadText(TextRole::Progress, "Timed out " + job.link.waitText);
    job.showUploadText(TextRole::Advice, "");
    job.endJob(JobEnd::TimedOut, "Timed out " + job.link.waitText);
}

void BootBlockUpload::showUploadSize()
{
    job.showUploadText(TextRole::Detail, "Upload will be " + std::to_string(total) + " blocks," + timeEstimate());
}

std::string BootBlockUpload::timeEstimate() const
{
    if (fast())
        return FastEstimateText(job.serial.Baudrate(), total);
    return EstimateText(job.serial.Baudrate(), total);
}

void BootBlockUpload::showProgress()
{
    std::string text = "Sending block " + std::to_string(blocksSent) + " of " + std::to_string(total) + "...";
    // A factory job ends with its last record.
    job.reportProgress(JobProgress::Phase::Records, blocksSent, total, text,
                       end.afterWritten == 0 ? SecondsAfterRecords(total) : 0);
    job.view.Gauge.setProgress(blocksSent);
    job.replaceHistoryLine(text);
    job.showUploadText(TextRole::Progress, text);
}

void BootBlockUpload::showChecksumVerdict()
{
    job.showUploadText(TextRole::Status, "Unit memory checksum: " + unitChecksum);
    job.showUploadText(TextRole::Detail, "Upload file checksum: " + uploadFileChecksum);
    job.view.Label8.setColour(Colour::Black);
    if (unitChecksum == uploadFileChecksum) {
        job.showUploadText(TextRole::Result, "Checksums match, Upload successful");
        job.view.Label15.setColour(Colour::Green);
    } else {
        job.showUploadText(TextRole::Result, "Checksums different, Upload failed");
        job.view.Label15.setColour(Colour::Red);
    }
}

void BootBlockUpload::finish()
{
    job.view.BtnBackToStart.show();
    job.view.BtnRepeatUpload.show();
    job.view.Label10.setFontSize(12);
    job.view.Label10.setColour(Colour::Blue);
    job.showUploadText(TextRole::Advice, "Program complete. <Go back to Start> or <Close>");
    job.showUploadText(TextRole::Prompt,
                       "Upload time was " + ElapsedText(startTime, job.clock.timeOfDay()) + " minutes");
    job.view.Label4.setColour(Colour::Black);
    if (total < upload::VerifiedFromBlocks)
        job.endJob(JobEnd::Done, job.view.Label15.caption());
    else if (unitChecksum == uploadFileChecksum)
        job.endJob(JobEnd::Verified, job.view.Label15.caption());
    else
        job.endJob(JobEnd::UnitFailure, job.view.Label15.caption());
}
