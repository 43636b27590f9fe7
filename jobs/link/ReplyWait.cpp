/*
 * The tick is counted before any reply is looked for, so with a limit of 3 only ticks 1 and 2 can
 * take one.
 */
#include "jobs/link/ReplyWait.h"

#include "jobs/link/UnitLink.h"

ReplyWait::Outcome ReplyWait::tick(UnitLink& link, const std::string& expected, char terminator)
{
    if (expired())
        return {State::TimedOut, {}};
    std::string reply = link.takeReply(expected, terminator);
    if (reply.empty())
        return {State::Waiting, {}};
    return {State::Replied, std::move(reply)};
}
