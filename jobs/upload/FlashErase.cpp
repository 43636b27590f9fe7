/*
 * Runs the erase as a small state machine whose states are the step numbers 54 to 60, which the
 * owner also hands to the sequencer. Step 54 begins the unit's record and sends "GO". Steps 55 and
 * 57 wait for "ERASING" and the erase's end, and 58 sorts that end. An "ERASE ERROR" leads through
 * 59 and 60 back to 57. Each new wait restarts the `ReplyWait` with `UnitReplyTickLimit`.
 */
#include "jobs/upload/FlashErase.h"

#include "jobs/JobContext.h"
#include "jobs/upload/UploadLimits.h"

FlashErase::Outcome FlashErase::tick()
{
    switch (current) {
    case 54:
        if (!job.recordUnitStart())
            return Outcome::Ended;
        job.addHistory("Got U,READY handshake");
        job.addHistory("Sending GO");
        job.showUploadText(TextRole::Progress, "Got READY, sending GO...");
        job.link.sendCommand("", "GO", false);
        wait = ReplyWait(upload::UnitReplyTickLimit, "waiting for Erasing message");
        current = 55;
        return Outcome::Going;
    case 55: return await("ERASING", 56);
    case 56:
        job.addHistory("Erasing...");
        job.showUploadText(TextRole::Progress, "Erasing...");
        wait = ReplyWait(upload::UnitReplyTickLimit, "waiting for Erase Complete/Timeout");
        current = 57;
        return Outcome::Going;
    case 57: return await("ERASE", 58);
    case 58: return takeEraseEnd();
    case 59: {
        const Outcome outcome = await("BLOCK", 60);
        job.captureLine(reply, "[in]");
        return outcome;
    }
    case 60:
        job.addHistory(reply);
        job.showUploadText(TextRole::Progress, reply);
        wait = ReplyWait(upload::UnitReplyTickLimit, "waiting for Erase Complete/Timeout");
        current = 57;
        return Outcome::Going;
    default: break;
    }
    return Outcome::Going;
}

// The reply is stored on every tick, so `takeEraseEnd` and step 60 read the line that moved the
// state on. The step stays unchanged until the wait reports Replied.
FlashErase::Outcome FlashErase::await(const std::string& expected, int16_t next)
{
    ReplyWait::Outcome got = wait.tick(job.link, expected, '\r');
    reply = std::move(got.reply);
    if (got.state == ReplyWait::State::TimedOut) {
        said = wait.timedOutText();
        return Outcome::TimedOut;
    }
    if (got.state == ReplyWait::State::Replied)
        current = next;
    return Outcome::Going;
}

FlashErase::Outcome FlashErase::takeEraseEnd()
{
    // Errors are counted only in a fast job, because the `&&` skips the increment otherwise. With
    // a limit of 3, the fourth "ERASE ERROR" stops the erase. A tick-paced job keeps cycling 57,
    // 58, 59, 60, 57.
    if (reply.find("ERASE ERROR") != std::string::npos) {
        // A unit that reports erase errors without end would hold a fast or
        // unattended job for ever.
        if (fast && ++errorReports > upload::FastEraseErrorLimit) {
            said = "The unit reported more than " + std::to_string(upload::FastEraseErrorLimit) + " erase errors";
            return Outcome::TooManyErrors;
        }
        job.addHistory(reply);
        job.showUploadText(TextRole::Progress, reply);
        wait = ReplyWait(upload::UnitReplyTickLimit, "waiting for Error Block");
        current = 59;
        return Outcome::Going;
    }
    if (reply.find("COMPLETE") != std::string::npos) {
        job.addHistory("Erase complete");
        job.showUploadText(TextRole::Progress, "Erase complete...");
        return Outcome::Erased;
    }
    // Any reply naming neither "ERASE ERROR" nor "COMPLETE" is shown here, and the owner ends the
    // job with the same text.
    said = "unexpected response: " + reply;
    job.showUploadText(TextRole::Progress, said);
    return Outcome::Unexpected;
}
