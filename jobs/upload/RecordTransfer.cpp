// The records of the boot-block upload: each one as the unit asks for it,
// the same one again when the request is doubtful or the unit is silent.

#include "firmware/FileError.h"
#include "jobs/upload/BootBlockUpload.h"
#include "jobs/upload/UploadLimits.h"
#include "serial/TSerial.h"

#include <algorithm>
#include <cmath>

bool BootBlockUpload::waitsForRecordRequest() const
{
    return fast() && job.sequencer.current() == 67;
}

void BootBlockUpload::sendRecord()
{
    job.link.clearReceived();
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
    if (blocksSent == 0) {
        sendNextRecord();
    } else {
        ++resends;
        sendRecord();
    }
}

void BootBlockUpload::startRecords()
{
    job.tellScene({JobScene::Kind::RecordsStarting, total});
    // Paced by the tick, the unit has as long for each record as for GO.
    wait = ReplyWait(fast() ? fastResendTicks() : upload::UnitReplyTickLimit, "waiting for SEND BLOCK message");
    if (fast())
        silentResends = 0;
    job.addHistory("Sending FlashCode...");
    job.addHistory("Sending Lines...");
    job.sequencer.go(67);
}

void BootBlockUpload::awaitRecordRequest()
{
    reply.clear();
    if (wait.expired()) {
        job.sequencer.go(999);
        return;
    }
    takeRecordRequest();
}

void BootBlockUpload::takeRecordRequest()
{
    // The one way in for the request, from the tick and from the receive
    // path: once it is whole, and never while another step is under way.
    std::string request = job.link.takeReply("LO", '\r');
    if (request.empty())
        return;
    StepSequencer::Busy busy(job.sequencer);
    reply = std::move(request);
    answerBlockRequest();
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
    switch (blockRequest(reply)) {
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
        wait.restart();
        job.sequencer.go(67);
        break;
    case BlockRequest::Next:
        repeatedRequests = 0;
        if (blocksSent == total) {
            // The closing exchange waits the full reply limit, fast or not.
            job.sequencer.go(73);
        } else {
            sendNextRecord();
            if (job.sequencer.idle())
                return;
            wait.restart();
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
    job.link.clearReceived();
    job.captureLine("resend", "[out]");
    sendCurrentRecordAgain();
    if (job.sequencer.idle())
        return;
    // The step waits a long time between tries: a silent unit must not look
    // like a job that stands still.
    const std::string notice =
        "No answer for block " + std::to_string(blocksSent) + " of " + std::to_string(total) + ", sending it again";
    job.tellNotice(notice);
    wait.restart();
    job.sequencer.go(67);
}

void BootBlockUpload::unitStoppedAnswering()
{
    unitGaveOut(JobEnd::TimedOut,
                "The unit stopped answering at block " + std::to_string(blocksSent) + " of " + std::to_string(total));
}
