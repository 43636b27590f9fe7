/*
 * Sends "UPLOAD DONE" on the first tick and starts a reply wait. Each later tick passes on the
 * wait's state: a "THANK YOU" line ending in carriage return gives Written, expiry gives TimedOut,
 * and anything else keeps it Going.
 */
#include "jobs/upload/ClosingExchange.h"

#include "jobs/JobContext.h"
#include "jobs/upload/UploadLimits.h"

ClosingExchange::Outcome ClosingExchange::tick()
{
    if (!sent) {
        job.link.sendCommand("", "UPLOAD DONE", false);
        wait = ReplyWait(upload::UnitReplyTickLimit, "waiting for Thank You");
        job.showUploadText(TextRole::Result, "Upload done...");
        sent = true;
        return Outcome::Going;
    }
    switch (wait.tick(job.link, "THANK YOU", '\r').state) {
    case ReplyWait::State::Waiting: return Outcome::Going;
    case ReplyWait::State::Replied: return Outcome::Written;
    case ReplyWait::State::TimedOut: return Outcome::TimedOut;
    }
    return Outcome::Going;
}
