#include "jobs/factory/ChipHandshake.h"

#include "common/HexDigits.h"
#include "jobs/JobContext.h"
#include "jobs/factory/ReplyBytes.h"
#include "serial/TSerial.h"

#include <algorithm>

ChipHandshake::Outcome ChipHandshake::tick()
{
    return awaiting ? awaitIdentification() : sendZeroByte();
}

ChipHandshake::Outcome ChipHandshake::sendZeroByte()
{
    quietBeforeZeroByte = quietTicks;
    job.serial.WriteByte(0x00);
    job.captureLine("char 0", "[out]");
    ++ticks;
    awaiting = true;
    return Outcome::Going;
}

ChipHandshake::Outcome ChipHandshake::awaitIdentification()
{
    if (waitForUnit)
        return awaitChipAnswer();
    const std::string reply = job.link.received();
    if (reply.empty()) {
        ++ticks;
        if (ticks > factory::ZeroByteTickLimit) {
            said = "Timed out waiting for response to initial character";
            return Outcome::TimedOut;
        }
        if (ticks % factory::ZeroByteResendTicks == 0)
            awaiting = false;
        return Outcome::Going;
    }
    if (holdsByte(reply, 0xB5) || holdsByte(reply, 0xD5)) {
        job.tellUnitAnswered();
        return Outcome::Identified;
    }
    return wrongChip(reply);
}

ChipHandshake::Outcome ChipHandshake::wrongChip(const std::string& reply)
{
    // The reply is bytes, not text: shown in hex.
    std::string shown;
    for (unsigned char byte : reply)
        shown += std::string(shown.empty() ? "" : " ") + "0x" + common::UpperHexDigits[byte >> 4] +
                 common::UpperHexDigits[byte & 0x0F];
    said = "Got C161 response: " + shown;
    return Outcome::WrongChip;
}

void ChipHandshake::strayBytes()
{
    job.link.clearReceived();
    quietTicks = 0;
    job.tellStrayBytes("Something answers, but not as a C161 bootstrap loader");
}

ChipHandshake::Outcome ChipHandshake::awaitChipAnswer()
{
    const std::string reply = job.link.received();
    const int16_t ticksSinceZeroByte = ticks++;
    if (possibleAnswer) {
        if (!reply.empty()) {
            // More bytes after a lone one: noise, not a chip.
            strayBytes();
            possibleAnswer.reset();
            ticks = 0;
            awaiting = false;
        } else if (++quietTicks >= factory::OtherChipQuietTicks) {
            // A chip of another kind, waiting for its loader.
            job.tellUnitAnswered();
            return wrongChip(std::string(1, static_cast<char>(*possibleAnswer)));
        }
        return Outcome::Going;
    }
    if (reply.empty()) {
        quietTicks = std::min<int16_t>(quietTicks + 1, factory::QuietLineTicks);
        // The count only keeps the pace of the zero bytes.
        if (ticks >= factory::ZeroByteResendTicks) {
            ticks = 0;
            awaiting = false;
        }
        return Outcome::Going;
    }
    // A chip answers a zero byte at once with one byte, on a line that was
    // quiet before; noise comes at any time.
    const bool answerLike = reply.size() == 1 && ticksSinceZeroByte <= factory::IdentificationAnswerTicks &&
                            quietBeforeZeroByte >= factory::QuietLineTicks;
    if (!answerLike) {
        strayBytes();
        return Outcome::Going;
    }
    if (holdsByte(reply, 0xB5) || holdsByte(reply, 0xD5)) {
        job.tellUnitAnswered();
        return Outcome::Identified;
    }
    // Maybe a chip that is not ours: no zero byte more until the line has
    // stayed quiet, since the chip would take it for Loader 1.
    possibleAnswer = static_cast<uint8_t>(reply[0]);
    quietTicks = 0;
    job.link.clearReceived();
    return Outcome::Going;
}
