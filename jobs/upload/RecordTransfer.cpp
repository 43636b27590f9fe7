#include "jobs/upload/RecordTransfer.h"

#include "firmware/FileError.h"
#include "jobs/JobContext.h"
#include "jobs/SequencerTick.h"
#include "jobs/upload/UploadLimits.h"
#include "serial/TSerial.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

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

RecordTransfer::RecordTransfer(JobContext& job, std::shared_ptr<const PreparedUpload> prepared, bool fast,
                               double secondsAfter)
    : job(job), prepared(std::move(prepared)), fast(fast), secondsAfter(secondsAfter),
      total(this->prepared->recordCount())
{
}

RecordTransfer::Outcome RecordTransfer::tick()
{
    switch (current) {
    case 66: return start();
    case 67: return awaitRequest();
    case 999: return resend();
    default: return Outcome::Going;
    }
}

RecordTransfer::Outcome RecordTransfer::start()
{
    job.tellScene({JobScene::Kind::RecordsStarting, total});
    // Paced by the tick, the unit has as long for each record as for GO.
    wait = ReplyWait(fast ? fastResendTicks() : upload::UnitReplyTickLimit, "waiting for SEND BLOCK message");
    if (fast)
        silentResends = 0;
    job.addHistory("Sending FlashCode...");
    job.addHistory("Sending Lines...");
    current = 67;
    return Outcome::Going;
}

RecordTransfer::Outcome RecordTransfer::awaitRequest()
{
    if (wait.expired()) {
        current = 999;
        return Outcome::Going;
    }
    return takeRequest();
}

RecordTransfer::Outcome RecordTransfer::takeRequest()
{
    // The one way in for the request, from the tick and from the receive
    // path: once it is whole, and never while another step is under way.
    const std::string request = job.link.takeReply("LO", '\r');
    if (request.empty())
        return Outcome::Going;
    StepSequencer::Busy busy(job.sequencer);
    return answer(request);
}

RecordTransfer::Outcome RecordTransfer::answer(const std::string& request)
{
    silentResends = 0;
    switch (blockRequest(request)) {
    case BlockRequest::Again:
    case BlockRequest::Doubtful:
        if (fast && ++repeatedRequests > upload::FastRepeatedRequestLimit)
            return gaveOut(JobEnd::UnitFailure, "The unit asked for block " + std::to_string(std::max(blocksSent, 1)) +
                                                    " of " + std::to_string(total) + " again more than " +
                                                    std::to_string(upload::FastRepeatedRequestLimit) +
                                                    " times in a row");
        return awaitNext(sendCurrentRecordAgain());
    case BlockRequest::Next:
        repeatedRequests = 0;
        // The closing exchange waits the full reply limit, fast or not.
        if (blocksSent == total)
            return Outcome::AllSent;
        return awaitNext(sendNextRecord());
    case BlockRequest::Failed:
        job.showUploadText(TextRole::Progress, "Upload failed");
        job.showUploadText(TextRole::Prompt, "");
        job.closeCapture();
        return Outcome::UnitFailed;
    }
    return Outcome::Going;
}

RecordTransfer::Outcome RecordTransfer::awaitNext(bool sent)
{
    if (!sent)
        return Outcome::Ended;
    wait.restart();
    current = 67;
    return Outcome::Going;
}

RecordTransfer::Outcome RecordTransfer::resend()
{
    if (fast && silentResends >= upload::FastSilentResendLimit)
        return gaveOut(JobEnd::TimedOut, "The unit stopped answering at block " + std::to_string(blocksSent) +
                                             " of " + std::to_string(total));
    if (fast)
        ++silentResends;
    job.link.clearReceived();
    job.captureLine("resend", "[out]");
    if (!sendCurrentRecordAgain())
        return Outcome::Ended;
    // The step waits a long time between tries: a silent unit must not look
    // like a job that stands still.
    job.tellNotice("No answer for block " + std::to_string(blocksSent) + " of " + std::to_string(total) +
                   ", sending it again");
    return awaitNext(true);
}

RecordTransfer::Outcome RecordTransfer::gaveOut(JobEnd kind, std::string message)
{
    gaveOutAs = kind;
    said = std::move(message);
    return Outcome::GaveOut;
}

void RecordTransfer::sendRecord()
{
    job.link.clearReceived();
    if (job.capture.CaptureEnabled())
        job.capture.CaptureRecord(blockRecord.data());
    job.link.sendBytes(blockRecord);
}

bool RecordTransfer::sendNextRecord()
{
    // Record N is taken from its own place, so a stale record can never go
    // out as the next one.
    if (!prepared)
        throw std::logic_error("a record is sent after the records were dropped");
    if (blocksSent >= prepared->records.blockTotal()) {
        job.fileFailed(firmware::FileError("read", prepared->recordFile,
                                           "the file ends before record " + std::to_string(blocksSent + 1))
                           .what());
        return false;
    }
    const auto record = prepared->records.record(blocksSent);
    std::copy(record.begin(), record.end(), blockRecord.begin());
    sendRecord();
    ++blocksSent;
    showProgress();
    return true;
}

bool RecordTransfer::sendCurrentRecordAgain()
{
    // Before the first record there is nothing to send again: whatever the
    // record buffer holds belongs to no one, so the first record goes.
    if (blocksSent == 0)
        return sendNextRecord();
    ++resends;
    sendRecord();
    return true;
}

void RecordTransfer::showProgress()
{
    const std::string text =
        "Sending block " + std::to_string(blocksSent) + " of " + std::to_string(total) + "...";
    job.reportProgress(JobProgress::Phase::Records, blocksSent, total, text, secondsAfter);
    job.replaceHistoryLine(text);
    job.showUploadText(TextRole::Progress, text);
}

int16_t RecordTransfer::fastResendTicks() const
{
    // A few record times on the line, and never less than a second.
    const double recordSeconds = upload::LineBytesPerRecord * 10.0 / std::max<uint16_t>(job.serial.Baudrate(), 1);
    const double seconds = std::max(upload::FastResendMinSeconds, upload::FastResendRecordTimes * recordSeconds);
    return static_cast<int16_t>(std::ceil(seconds / SequencerTickSeconds));
}
