#include "jobs/query/UnitQuery.h"

#include "jobs/JobLog.h"
#include "jobs/link/ReplyText.h"
#include "jobs/link/UnitLink.h"

UnitQuery::UnitQuery(UnitLink& link, Limits limits) : link(link), limits(limits) {}

int16_t UnitQuery::stepNumber(Phase phase)
{
    switch (phase) {
    case Phase::AskVersion: return 77;
    case Phase::AwaitVersion: return 78;
    case Phase::AskChecksum: return 79;
    case Phase::AwaitChecksum: return 80;
    case Phase::Ended: return 81;
    }
    return 81;
}

UnitQuery::News UnitQuery::tick()
{
    switch (current) {
    case Phase::AskVersion:
        link.sendCommand("0000", "SWR?", true);
        ++versionTries;
        wait = ReplyWait(limits.versionWaitTicks, "waiting for SWR=");
        current = Phase::AwaitVersion;
        return News::AskedVersion;
    case Phase::AwaitVersion: {
        const ReplyWait::Outcome got = wait.tick(link, "SWR=", '\n');
        if (got.state == ReplyWait::State::TimedOut) {
            if (versionTries >= limits.versionTries)
                return end(Result::Kind::TimedOut, wait.timedOutText());
            current = Phase::AskVersion;
            return News::Nothing;
        }
        if (got.state == ReplyWait::State::Waiting)
            return News::Nothing;
        versionText = replyValue(got.reply, "SWR=");
        current = Phase::AskChecksum;
        return News::VersionTold;
    }
    case Phase::AskChecksum:
        link.sendCommand("0000", "FCS?", true);
        wait = ReplyWait(limits.checksumWaitTicks, "waiting for FCS");
        current = Phase::AwaitChecksum;
        return News::AskedChecksum;
    case Phase::AwaitChecksum: {
        const ReplyWait::Outcome got = wait.tick(link, "FCS", '\n');
        if (got.state == ReplyWait::State::TimedOut)
            return end(Result::Kind::TimedOut, wait.timedOutText());
        if (got.state == ReplyWait::State::Waiting)
            return News::Nothing;
        // Anything but four hexadecimal digits after "Main:" is no
        // checksum, and never a match.
        checksumText = memoryChecksumIn(got.reply);
        if (checksumText.empty())
            return end(Result::Kind::NoChecksum, "The unit's checksum reply holds no checksum: " + OneLine(got.reply));
        return end(Result::Kind::Answered, {});
    }
    case Phase::Ended: break;
    }
    return News::Nothing;
}

UnitQuery::News UnitQuery::end(Result::Kind kind, std::string message)
{
    current = Phase::Ended;
    outcome = Result{kind, std::move(message)};
    return News::Ended;
}
