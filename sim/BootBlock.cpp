/*
 * Simulates a unit's boot loader on the far end of a serial line, fed one byte at a time with the
 * caller's clock in microseconds. receive first calls advanceTo, which fires every timed event due
 * by then (erase error reports, the end of the erase, the end of a record write), and only then
 * handles the byte according to the phase. An autobaud 'U' locks the sender's rate and a "GO" line
 * starts the erase; after that, fixed-size records are checked and written to flash, with each
 * reply sent through io at the locked rate. Faults are injected as UnitConfig asks, and
 * io.counters counts them.
 */
#include "sim/BootBlock.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string_view>

namespace sim {

namespace {

constexpr std::string_view kUploadDone = "UPLOAD DONE\r";
constexpr std::size_t kMaxCommandLine = 64;

std::string hexText(unsigned value, int digits)
{
    char text[16];
    // The width is taken from digits and the output is upper-case hex, so hexText(10, 2) gives
    // "0A".
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The address of a well-formed record that fits into a memory of
// memorySize bytes.
std::optional<std::size_t> recordAddress(std::span<const uint8_t> record, std::size_t memorySize)
{
    // Only upper-case hex digits are accepted in the first six bytes, so "00a000" is refused while
    // "00A000" gives 40960; the record must hold at least kRecordSize bytes.
    std::size_t address = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        const uint8_t c = record[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        address = address * 16 + digit;
    }
    // The address must fall on a block boundary, and the whole block must fit in memory.
    if (address % kBlockSize != 0 || address + kBlockSize > memorySize)
        return std::nullopt;
    unsigned sum = 0;
    for (std::size_t i = 0; i < kRecordSize - 1; ++i)
        sum += record[i];
    // The last byte must equal the low byte of the sum of all the bytes before it.
    if (static_cast<uint8_t>(sum) != record[kRecordSize - 1])
        return std::nullopt;
    return address;
}

} // namespace

BootBlock::BootBlock(const UnitConfig& config, FlashMemory& flash, uint32_t fixedBaud, UnitIo& io)
    : config(config), flash(flash), io(io), fixedBaud(fixedBaud)
{
    frame.reserve(kRecordSize);
}

void BootBlock::say(const std::string& line)
{
    io.send(line + "\r\n", lockedBaud);
}

void BootBlock::receive(uint8_t byte, uint32_t senderBaud, int64_t nowUs)
{
    advanceTo(nowUs);
    if (current == Phase::AwaitAutobaud) {
        // fixedBaud 0 accepts any rate; otherwise a byte at any other rate counts as garbage and
        // cannot lock.
        if (fixedBaud != 0 && senderBaud != fixedBaud) {
            ++io.counters.garbageBytes;
            return;
        }
        if (byte != 'U')
            return;
        lockedBaud = senderBaud;
        say("READY");
        commandLine.clear();
        current = Phase::AwaitGo;
        return;
    }
    // Once the rate is locked, a byte at any other rate counts as garbage in every later phase.
    if (senderBaud != lockedBaud) {
        ++io.counters.garbageBytes;
        return;
    }
    if (current == Phase::AwaitGo)
        onGoByte(byte, nowUs);
    else if (current == Phase::AwaitRecord)
        onRecordByte(byte, nowUs);
}

void BootBlock::onGoByte(uint8_t byte, int64_t nowUs)
{
    // The PC keeps sending "U" until it has seen "READY"; the late ones are
    // not part of a command.
    if (byte == '\n' || (byte == 'U' && commandLine.empty()))
        return;
    // The line is cut at 64 characters, so an overlong line can never equal "GO" and gets INVALID
    // START.
    if (byte != '\r') {
        if (commandLine.size() < kMaxCommandLine)
            commandLine.push_back(static_cast<char>(byte));
        return;
    }
    if (commandLine == "GO") {
        say("GO");
        say("ERASING...");
        startErase(nowUs);
    } else if (!commandLine.empty()) {
        say("INVALID START");
    }
    // A bare '\r' with nothing before it gets no reply.
    commandLine.clear();
}

void BootBlock::startErase(int64_t nowUs)
{
    flash.erase();
    current = Phase::Erasing;
    eraseStartUs = nowUs;
    errorPairsSent = 0;
    // Each error report comes a full interval after the previous one, and
    // the end of the erase an interval after the last report: a burst would
    // overrun what the PC keeps of the line after each reply.
    int64_t duration = config.eraseTimeUs;
    // With eraseTimeUs 1000000, 3 pairs and an interval of 400000, the erase lasts max(1000000,
    // 1600000) = 1600000, which leaves a full interval after the third report.
    if (config.eraseErrorPairs > 0)
        duration = std::max(duration, (config.eraseErrorPairs + 1) * config.eraseErrorIntervalUs);
    eraseEndUs = nowUs + duration;
}

std::optional<int64_t> BootBlock::nextEventUs() const
{
    if (current == Phase::Erasing) {
        // Report k, counting from 0, is due at eraseStartUs + (k + 1) × interval.
        if (errorPairsSent < config.eraseErrorPairs)
            return eraseStartUs + (errorPairsSent + 1) * config.eraseErrorIntervalUs;
        return eraseEndUs;
    }
    if (current == Phase::Writing)
        return writeEndUs;
    return std::nullopt;
}

void BootBlock::advanceTo(int64_t nowUs)
{
    // Loops so that several due events fire in one call, in order; each pass either counts a
    // report or leaves the timed phase, so the loop always ends.
    while (true) {
        const std::optional<int64_t> due = nextEventUs();
        if (!due || *due > nowUs)
            return;
        if (current == Phase::Writing) {
            requestNext();
        } else if (errorPairsSent < config.eraseErrorPairs) {
            say("ERASE ERROR: " + hexText(config.eraseErrorCode, 2));
            say("BLOCK BASE INDEX: " + hexText(static_cast<unsigned>(errorPairsSent), 4));
            ++errorPairsSent;
            ++io.counters.faultsInjected;
        } else {
            finishErase();
        }
    }
}

void BootBlock::finishErase()
{
    if (config.eraseBlockTimeout) {
        say("ERASE BLOCK TIMEOUT: " + hexText(static_cast<unsigned>(errorPairsSent), 4));
        ++io.counters.faultsInjected;
        current = Phase::Halted;
        return;
    }
    say("ERASE COMPLETE");
    // Requests are counted from the erase on, so failAtRequest 3 turns the third SEND BLOCK into
    // UPLOAD FAILED and halts.
    requests = 0;
    requestNext();
}

void BootBlock::requestNext()
{
    ++requests;
    if (config.failAtRequest > 0 && requests == static_cast<uint64_t>(config.failAtRequest)) {
        say("UPLOAD FAILED");
        ++io.counters.faultsInjected;
        current = Phase::Halted;
        return;
    }
    say("SEND BLOCK");
    frame.clear();
    current = Phase::AwaitRecord;
}

void BootBlock::onRecordByte(uint8_t byte, int64_t nowUs)
{
    // A record cut short by a pause is dropped, so the next one starts clean.
    if (!frame.empty() && nowUs - lastFrameByteUs > config.frameGapUs)
        frame.clear();
    lastFrameByteUs = nowUs;
    frame.push_back(byte);

    // The end marker is recognised only as the whole frame, from a frame that started clean.
    if (frame.size() == kUploadDone.size() && std::equal(frame.begin(), frame.end(), kUploadDone.begin())) {
        say("THANK YOU");
        frame.clear();
        current = Phase::Done;
        return;
    }
    if (frame.size() == kRecordSize)
        checkRecord(nowUs);
}

void BootBlock::checkRecord(int64_t nowUs)
{
    ++framesReceived;
    const std::optional<std::size_t> address = recordAddress(frame, flash.size());
    // framesReceived counts every full frame, refused ones included; with corruptEveryRecord 4,
    // frames 4, 8 and so on are refused even when valid.
    const bool corrupted =
        config.corruptEveryRecord > 0 && framesReceived % static_cast<uint64_t>(config.corruptEveryRecord) == 0;
    if (corrupted)
        ++io.counters.faultsInjected;
    if (corrupted || !address) {
        frame.clear();
        say(config.strayByteInResend ? "RE\x7FSEND BLOCK" : "RESEND BLOCK");
        ++io.counters.resendsAsked;
        return;
    }
    // The data is the kBlockSize bytes after the six address digits; the checksum byte is not
    // written.
    flash.write(*address, std::span<const uint8_t>(frame).subspan(6, kBlockSize));
    frame.clear();
    ++accepted;
    ++io.counters.recordsAccepted;

    // With dropEveryRecord 5, records 5, 10 and so on are written with no reply, while the phase
    // stays AwaitRecord with an empty frame.
    if (config.dropEveryRecord > 0 && accepted % static_cast<uint64_t>(config.dropEveryRecord) == 0) {
        // Written, but the request for the next one is lost: the PC sends
        // this record again after its time-out.
        ++io.counters.faultsInjected;
        return;
    }
    // advanceTo sends the next request when writeEndUs comes.
    if (config.recordWriteTimeUs > 0) {
        current = Phase::Writing;
        writeEndUs = nowUs + config.recordWriteTimeUs;
        return;
    }
    requestNext();
}

} // namespace sim
