// Uploading a prepared upload record file through the unit's boot block.

#include "jobs/TForm1.h"
#include "jobs/upload/UploadLimits.h"

#include <algorithm>
#include <cmath>
#include "firmware/FileError.h"
#include "firmware/UploadRecordFile.h"

#include <cerrno>
#include <cstring>

// The records are read and checked here, before the unit is touched; steps 42 to 83 then run one
// per sequencer tick, each choosing the next by setting SeqState.
void TForm1::OpenPreparedUpload()
{
    View.Gauge.hide();
    setTextShown(TextScreen::Upload, TextRole::Advice, false);
    showUploadText(TextRole::Progress, "");
    showUploadText(TextRole::Status, "");
    // Every record is checked before the unit is touched: a damaged one
    // would otherwise be asked for again and again after the erase.
    // What is sent, verified and logged is the file as read here once.
    try {
        uploadRecords = firmware::ReadRecordFile(inFolder(prepState.RecordFileName));
        uploadState.BlockTotal = uploadRecords.blockTotal();
        if (uploadState.BlockTotal == 0)
            throw firmware::FileError("use", prepState.RecordFileName,
                                      "it holds no data for the unit (no upload record)");
    } catch (const std::exception& e) {
        // A file that cannot be read, or one with no records, is reported and leaves SeqState as
        // it was, so the start screen of step 42 never comes up.
        prepareFailed(e.what());
        return;
    }
    View.BtnRepeatUpload.hide();
    // Going back is offered again once this run has ended.
    View.BtnBackToStart.hide();
    View.RunBox.show();
    View.BtnStartRun.show();
    jobState.HelpContextNo = 4;
    // Step 75 may have left the port at the application's rate; the handshake runs at the job's
    // rate.
    Serial1.setBaudrate(jobState.JobBaudRate);
    jobState.SeqState = 42;
}

void TForm1::SendRecord()
{
    // Cleared before the record goes, so a request left from before it is not read as the unit's
    // answer to it.
    exchangeState.RxText.clear();
    if (CaptureEnabled())
        CaptureRecord();
    sendBytes(uploadState.BlockRecord);
}

// BlocksSent is both the count of records sent and the index of the next one: after three records
// it is 3, record(3) is the fourth, and it becomes 4 once that one has gone.
void TForm1::SendNextRecord()
{
    // Record N is taken from its own place, so a stale record can never go
    // out as the next one.
    if (uploadState.BlocksSent >= uploadRecords.blockTotal()) {
        // Callers check SeqState for 0 after this call and stop there.
        jobFileFailed(firmware::FileError("read", prepState.RecordFileName,
                                          "the file ends before record " + std::to_string(uploadState.BlocksSent + 1))
                          .what());
        return;
    }
    const auto record = uploadRecords.record(uploadState.BlocksSent);
    std::copy(record.begin(), record.end(), uploadState.BlockRecord.begin());
    SendRecord();
    // Counted only after the send, so a record that could not be read is not counted as sent.
    ++uploadState.BlocksSent;
    showProgress();
}

void TForm1::sendCurrentRecordAgain()
{
    // Before the first record there is nothing to send again: whatever the
    // record buffer holds belongs to no one, so the first record goes.
    if (uploadState.BlocksSent == 0)
        SendNextRecord();
    else
        SendRecord();
}

// Every counter a previous run may have left is reset here, so a repeated upload starts from
// nothing.
void TForm1::BtnStartRunClick()
{
    jobState.StartTime = clock.timeOfDay();
    beginLoggedJob();
    restartLoggedJobClock();
    uploadState.UnitChecksum.clear();
    showUploadText(TextRole::Prompt, "");
    showUploadText(TextRole::Status, "");
    showUploadText(TextRole::Result, "");
    showUploadText(TextRole::Advice, "DO NOT INTERRUPT UPLOAD");
    View.Label10.setFontSize(14);
    View.Label10.setColour(Colour::Red);
    View.BtnStartRun.hide();
    View.BtnBackToStart.hide();
    // The pace is taken from the box when the run starts and holds until it ends.
    jobState.FastTransfer = View.ChkFastTransfer.checked();
    exchangeState.TryCount = 0;
    uploadState.BlocksSent = 0;
    uploadState.RepeatedRequests = 0;
    uploadState.EraseErrorReports = 0;
    View.Label8.setColour(Colour::Black);
    View.Label15.setColour(Colour::Black);
    View.Label2.setFontSize(13);
    showUploadText(TextRole::Progress, "POWER UP THE UNIT, NOW");
    jobState.SeqState = 44;
}

void TForm1::Step42()
{
    showUploadText(TextRole::Progress, "");
    showUploadText(TextRole::Result, "THE UNIT MUST BE OFF");
    View.Label15.setFontSize(12);
    View.Label15.setColour(Colour::Red);
    showUploadText(TextRole::Prompt, "Click on <Start Upload> button");
    View.BtnStartRun.show();
    View.Label4.setColour(Colour::Blue);
    View.Label4.setFontSize(12);
    showUploadSize();
    View.Label8.setColour(Colour::Blue);
    promptUser(JobPrompt::StartUpload);
}

void TForm1::writeU()
{
    Serial1.WriteText("U");
    if (CaptureEnabled())
        CaptureLine("U", "[out]");
}

// The first "U" is try 1; step 45 sends the rest, one per tick.
void TForm1::Step44()
{
    writeU();
    ++exchangeState.TryCount;
    jobState.SeqState = 45;
}

void TForm1::Step45()
{
    exchangeState.WaitText = "waiting for response";
    // The advice to not interrupt is shown only once the unit has answered.
    if (exchangeState.RxText.find("READY") != std::string::npos) {
        setTextShown(TextScreen::Upload, TextRole::Advice, true);
        jobState.SeqState = 54;
        return;
    }
    writeU();
    // While WaitForUnit is set, "U" still goes every tick but the try is not counted, so the limit
    // only runs down while it is clear. Counting from 1 after step 44, the 250th count here makes
    // 251 and the job times out.
    if (jobState.WaitForUnit)
        return;
    ++exchangeState.TryCount;
    if (exchangeState.TryCount > upload::HandshakeTryLimit)
        jobState.SeqState = 99;
}

void TForm1::Step54()
{
    uploadState.BlocksSent = 0;
    addHistory("Got U,READY handshake");
    addHistory("Sending GO");
    showUploadText(TextRole::Progress, "Got READY, sending GO...");
    SendCommand("", "GO", false);
    // No later step resets this limit, so it also bounds the erase waits of steps 55, 57 and 59.
    exchangeState.WaitLimit = upload::UnitReplyTickLimit;
}

void TForm1::Step55()
{
    exchangeState.WaitText = "waiting for Erasing message";
    // The second number is the step taken when no reply comes, the third the step taken when it
    // does.
    exchangeState.ReplyText = WaitReplyCR("ERASING", 99, 56);
}

void TForm1::Step56()
{
    addHistory("Erasing...");
    showUploadText(TextRole::Progress, "Erasing...");
    // The erase is timed from here, not from GO.
    exchangeState.WaitTicks = 0;
    jobState.SeqState = 57;
}

void TForm1::Step57()
{
    exchangeState.WaitText = "waiting for Erase Complete/Timeout";
    // "ERASE" matches both an error report and the completion; step 58 tells them apart.
    exchangeState.ReplyText = WaitReplyCR("ERASE", 99, 58);
}

void TForm1::Step58()
{
    if (exchangeState.ReplyText.find("ERASE ERROR") != std::string::npos) {
        // A unit that reports erase errors without end would hold a fast or
        // unattended job for ever.
        if (jobState.FastTransfer && ++uploadState.EraseErrorReports > upload::FastEraseErrorLimit) {
            unitGaveOut(JobEnd::UnitFailure, "The unit reported more than " + std::to_string(upload::FastEraseErrorLimit) +
                                " erase errors");
            return;
        }
        addHistory(exchangeState.ReplyText);
        showUploadText(TextRole::Progress, exchangeState.ReplyText);
        exchangeState.WaitTicks = 0;
        jobState.SeqState = 59;
    } else if (exchangeState.ReplyText.find("COMPLETE") != std::string::npos) {
        addHistory("Erase complete");
        showUploadText(TextRole::Progress, "Erase complete...");
        jobState.SeqState = 66;
    } else {
        showUploadText(TextRole::Progress, "unexpected response: " + exchangeState.ReplyText);
        endJob(JobEnd::UnitFailure, "unexpected response: " + exchangeState.ReplyText);
    }
}

void TForm1::Step59()
{
    exchangeState.WaitText = "waiting for Error Block";
    // Each error report is followed by a BLOCK line; step 60 logs it and goes back to wait for the
    // erase again.
    exchangeState.ReplyText = WaitReplyCR("BLOCK", 99, 60);
    if (CaptureEnabled())
        CaptureLine(exchangeState.ReplyText, "[in]");
}

void TForm1::Step60()
{
    addHistory(exchangeState.ReplyText);
    showUploadText(TextRole::Progress, exchangeState.ReplyText);
    exchangeState.WaitTicks = 0;
    jobState.SeqState = 57;
}

void TForm1::Step66()
{
    View.Gauge.setMaxValue(uploadState.BlockTotal);
    View.Gauge.show();
    exchangeState.WaitTicks = 0;
    if (jobState.FastTransfer) {
        // With fast transfer the record wait is only the resend time, so a silent unit gets its
        // record again sooner.
        exchangeState.WaitLimit = fastResendTicks();
        uploadState.SilentResends = 0;
    }
    addHistory("Sending FlashCode...");
    addHistory("Sending Lines...");
    jobState.SeqState = 67;
}

void TForm1::Step67()
{
    exchangeState.WaitText = "waiting for SEND BLOCK message";
    // "SEND BLOCK" contains "LO". A request is answered in the same tick it is found, not one tick
    // later.
    exchangeState.ReplyText = WaitReplyCR("LO", 999, 68);
    if (jobState.SeqState == 68)
        answerBlockRequest();
}

void TForm1::takeBlockRequestNow()
{
    // What the tick's reply wait would find, taken as soon as it is whole.
    std::string reply = takeReply("LO", '\r');
    // Nothing whole yet: the tick's wait or the next arrival will look again.
    if (reply.empty())
        return;
    StepGuard guard(ticking);
    exchangeState.ReplyText = reply;
    answerBlockRequest();
}

namespace {

enum class BlockRequest { Next, Again, Failed, Doubtful };

// Only a reply that is plainly "SEND BLOCK" moves on: a record written twice
// is harmless, a skipped one is not.
BlockRequest blockRequest(const std::string& reply)
{
    // Trims CR and LF at both ends: "\r\nSEND BLOCK\r\n" gives Next, while "SEND BLOCK 12" has
    // neither RESEND nor FAILED and is Doubtful, as is a reply of only line ends. RESEND is
    // checked first, so a text holding both words counts as Again.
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

void TForm1::answerBlockRequest()
{
    // Any reply, even a doubtful one, shows the unit is not silent.
    uploadState.SilentResends = 0;
    switch (blockRequest(exchangeState.ReplyText)) {
    case BlockRequest::Again:
    case BlockRequest::Doubtful:
        // Counted only with fast transfer and cleared only by a plain request or a new run; the
        // 21st repeat in a row ends the job.
        if (jobState.FastTransfer && ++uploadState.RepeatedRequests > upload::FastRepeatedRequestLimit) {
            // Before the first record BlocksSent is 0, but the block asked for is 1.
            unitGaveOut(JobEnd::UnitFailure, "The unit asked for block " + std::to_string(std::max(uploadState.BlocksSent, 1)) +
                                " of " + std::to_string(uploadState.BlockTotal) + " again more than " +
                                std::to_string(upload::FastRepeatedRequestLimit) + " times in a row");
            return;
        }
        sendCurrentRecordAgain();
        if (jobState.SeqState == 0)
            return;
        exchangeState.WaitTicks = 0;
        jobState.SeqState = 67;
        break;
    case BlockRequest::Next:
        uploadState.RepeatedRequests = 0;
        // With three records, requests one to three each send a record and the fourth "SEND BLOCK"
        // moves on to UPLOAD DONE.
        if (uploadState.BlocksSent == uploadState.BlockTotal) {
            // The closing exchange waits the full reply limit, fast or not.
            if (jobState.FastTransfer)
                exchangeState.WaitLimit = upload::UnitReplyTickLimit;
            jobState.SeqState = 73;
        } else {
            SendNextRecord();
            if (jobState.SeqState == 0)
                return;
            exchangeState.WaitTicks = 0;
            jobState.SeqState = 67;
        }
        break;
    case BlockRequest::Failed:
        showUploadText(TextRole::Progress, "Upload failed");
        showUploadText(TextRole::Prompt, "");
        CloseCapture();
        jobState.SeqState = 83;
        break;
    }
}

void TForm1::unitGaveOut(JobEnd kind, const std::string& message)
{
    View.BtnBackToStart.show();
    // Repeating is offered only for the main upload, as in steps 83 and 99.
    if (jobState.IsMainUpload)
        View.BtnRepeatUpload.show();
    addHistory(message);
    showUploadText(TextRole::Progress, message);
    showUploadText(TextRole::Advice, "");
    if (CaptureEnabled())
        CaptureLine(message, "[err]");
    endJob(kind, message);
}

// At 9600 baud a record takes 147 × 10 / 9600 = 0.153 s; four times that is 0.61 s, so the
// one-second floor holds. At 1200 baud it is 4 × 1.225 = 4.9 s. The max with 1 keeps a zero rate
// from dividing by zero.
int16_t TForm1::fastResendTicks() const
{
    // A few record times on the line, and never less than a second.
    const double recordSeconds = upload::LineBytesPerRecord * 10.0 / std::max<uint16_t>(Serial1.Baudrate(), 1);
    const double seconds = std::max(upload::FastResendMinSeconds, upload::FastResendRecordTimes * recordSeconds);
    return static_cast<int16_t>(std::ceil(seconds / SequencerTickSeconds));
}

void TForm1::Step999()
{
    // Each resend counts until a reply clears it: after ten unanswered resends, the next time here
    // ends the job instead of sending an eleventh.
    if (jobState.FastTransfer && uploadState.SilentResends >= upload::FastSilentResendLimit) {
        unitStoppedAnswering();
        return;
    }
    if (jobState.FastTransfer)
        ++uploadState.SilentResends;
    exchangeState.RxText.clear();
    if (CaptureEnabled())
        CaptureLine("resend", "[out]");
    sendCurrentRecordAgain();
    if (jobState.SeqState == 0)
        return;
    // The step waits a long time between tries: a silent unit must not look
    // like a job that stands still.
    const std::string notice = "No answer for block " + std::to_string(uploadState.BlocksSent) + " of " +
                               std::to_string(uploadState.BlockTotal) + ", sending it again";
    // BlocksSent is the record that went again, counted from 1.
    observers.tell([&](JobObserver& o) { o.jobNotice(notice); });
    exchangeState.WaitTicks = 0;
    jobState.SeqState = 67;
}

void TForm1::unitStoppedAnswering()
{
    unitGaveOut(JobEnd::TimedOut, "The unit stopped answering at block " + std::to_string(uploadState.BlocksSent) +
                                      " of " + std::to_string(uploadState.BlockTotal));
}

void TForm1::Step73()
{
    SendCommand("", "UPLOAD DONE", false);
    showUploadText(TextRole::Result, "Upload done...");
}

void TForm1::Step74()
{
    exchangeState.WaitText = "waiting for Thank You";
    exchangeState.ReplyText = WaitReplyCR("THANK YOU", 99, 75);
}

void TForm1::Step75()
{
    // Step 599 ends a run that is not the main upload, without any verification.
    if (!jobState.IsMainUpload) {
        jobState.SeqState = 599;
        return;
    }
    uploadState.UploadFileChecksum = uploadRecords.trailer();
    showUploadText(TextRole::Progress, "");
    View.Gauge.hide();
    showUploadText(TextRole::Result, "Software Upload complete");
    jobState.HelpContextNo = 5;
    // An upload of 1999 records ends here; from 2000 records on, the unit is queried after its
    // re-boot.
    if (uploadState.BlockTotal < upload::VerifiedFromBlocks) {
        jobState.SeqState = 82;
        return;
    }
    showUploadText(TextRole::Prompt, "Unit re-booting, wait ...");
    uploadState.RebootTicks = 0;
    // The queries go to the unit's application, at its rate.
    Serial1.setBaudrate(upload::ApplicationBaud);
    jobState.SeqState = 76;
}

void TForm1::Step76()
{
    ++uploadState.RebootTicks;
    // Fast transfer asks at once: the first answer shows the unit is up.
    if (uploadState.RebootTicks == upload::RebootTicks || jobState.FastTransfer) {
        // A query every interval: step 77's tick and the wait's ticks.
        exchangeState.WaitLimit =
            jobState.FastTransfer ? upload::FastQueryIntervalTicks - 1 : upload::QueryReplyTickLimit;
        showUploadText(TextRole::Prompt, "Querying unit memory checksum ...");
        exchangeState.TryCount = 0;
        jobState.SeqState = 77;
    }
}

void TForm1::Step77()
{
    SendCommand("0000", "SWR?", true);
    ++exchangeState.TryCount;
}

void TForm1::Step78()
{
    exchangeState.WaitText = "waiting for SWR=";
    // No answer leads back to step 77 for another query. Tick-paced, the 20th unanswered query
    // times out; fast, the limit is (90 + 20 × 101 − 1) / 10 = 210 queries.
    exchangeState.ReplyText = WaitReplyLF("SWR=", 77, 79);
    const int16_t tryLimit = jobState.FastTransfer ? upload::FastQueryTryLimit : upload::QueryTryLimit;
    if (jobState.SeqState == 77 && exchangeState.TryCount == tryLimit)
        jobState.SeqState = 99;
}

void TForm1::Step79()
{
    SendCommand("0000", "FCS?", true);
    // The checksum reply is given twice the query's wait.
    exchangeState.WaitLimit = upload::ChecksumReplyTickLimit;
}

void TForm1::Step80()
{
    exchangeState.WaitText = "waiting for FCS";
    exchangeState.ReplyText = WaitReplyLF("FCS", 99, 81);
}

void TForm1::Step81()
{
    // In "FCS Main:1234", "Main" is at 4, so the four characters from 9 give "1234"; without
    // "Main" they are taken from 4. A reply too short for that gives an empty checksum, and a
    // shorter tail gives fewer characters.
    auto main = exchangeState.ReplyText.find("Main");
    std::size_t start = main == std::string::npos ? 4 : main + 5;
    uploadState.UnitChecksum =
        start < exchangeState.ReplyText.size() ? exchangeState.ReplyText.substr(start, 4) : std::string();
    showChecksumVerdict();
    jobState.SeqState = 82;
}

void TForm1::Step83()
{
    showUploadText(TextRole::Result, "Software upload halted");
    View.Label10.setFontSize(12);
    View.Label10.setColour(Colour::Blue);
    showUploadText(TextRole::Advice, "Click on <Close> button");
    View.BtnRepeatUpload.show();
    View.BtnBackToStart.show();
    endJob(JobEnd::UnitFailure, "Upload failed");
}

void TForm1::Step99()
{
    View.BtnBackToStart.show();
    if (jobState.IsMainUpload)
        View.BtnRepeatUpload.show();
    // WaitText is that of the last wait step, as in "Timed out waiting for SWR=".
    addHistory("Timed out " + exchangeState.WaitText);
    showUploadText(TextRole::Progress, "Timed out " + exchangeState.WaitText);
    showUploadText(TextRole::Advice, "");
    endJob(JobEnd::TimedOut, "Timed out " + exchangeState.WaitText);
}
