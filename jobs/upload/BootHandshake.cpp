/*
 * The boot handshake is run one tick at a time. The first tick only sends "U". Each later tick
 * first looks for "READY" in the received text, and otherwise sends "U" again. Without
 * `waitForUnit`, every "U" is counted, and passing `HandshakeTryLimit` times out. With it, the
 * extra "U" go uncounted and other bytes on the line are reported as strays.
 */
#include "jobs/upload/BootHandshake.h"

#include "jobs/JobContext.h"
#include "jobs/upload/UploadLimits.h"

void BootHandshake::writeU()
{
    job.link.sendText("U", "U");
}

BootHandshake::Outcome BootHandshake::tick()
{
    if (!awaiting) {
        writeU();
        ++sent;
        awaiting = true;
        return Outcome::Going;
    }
    if (job.link.received().find("READY") != std::string::npos) {
        job.tellUnitAnswered();
        job.setTextShown(TextScreen::Upload, TextRole::Advice, true);
        return Outcome::Answered;
    }
    if (waitForUnit) {
        if (!job.link.takeStrayBytes("READY").empty())
            job.tellStrayBytes("Something answers, but not as a unit in its boot block");
        writeU();
        return Outcome::Going;
    }
    writeU();
    ++sent;
    return sent > upload::HandshakeTryLimit ? Outcome::TimedOut : Outcome::Going;
}
