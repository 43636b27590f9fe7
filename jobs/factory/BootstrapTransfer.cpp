/*
 * Runs the C161 loader exchange as a small state machine on current. tick sends each call to the
 * handler for step 546, 548, 550, 552 or 568, and each handler either moves current on and returns
 * Going or returns a final Outcome. The loaders and the records are built-in hex texts that the
 * link turns into bytes, and the chip's replies are read from the link's received text and matched
 * with holdsByte. One counter, ticks, times every wait and is reset each time something goes out,
 * so every limit covers a single exchange. A failure keeps its text in said, where the owner reads
 * it through message().
 */
#include "jobs/factory/BootstrapTransfer.h"

#include "common/HexDigits.h"
#include "firmware/IntelHexReader.h"
#include "jobs/JobContext.h"
#include "jobs/factory/FactoryLimits.h"
#include "jobs/factory/ReplyBytes.h"
#include "jobs/factory/TargetImages.h"

namespace {

// The byte at the end of a record line; 0 when it is not two hex digits.
int checksumOf(const std::string& line)
{
    // The last two characters give the value: a line ending in "1E" yields 0x1E. A line shorter
    // than two characters is treated like one whose ending is not hex.
    int value = line.size() >= 2 ? common::hexByteValue(line.data() + line.size() - 2) : -1;
    return value < 0 ? 0 : value;
}

} // namespace

bool BootstrapTransfer::sendBootstrapHex(const std::string& hexText)
{
    std::vector<uint8_t> bytes;
    // collectHexBytes returns an error text, empty on success, so the bytes go out only when the
    // whole text converted.
    const std::string error = job.link.collectHexBytes(hexText, bytes);
    if (!error.empty()) {
        // failJob has already ended the job, so each caller returns Outcome::Ended and does
        // nothing more.
        job.failJob(JobEnd::ProgramError, error);
        return false;
    }
    job.link.sendBytes(bytes);
    return true;
}

BootstrapTransfer::Outcome BootstrapTransfer::sendLoader1()
{
    // When the unit's record cannot be begun, the job is over and no loader byte is sent.
    if (!job.recordUnitStart())
        return Outcome::Ended;
    job.addHistory("Sending Loader 1...");
    // Loader 1 is its first two built-in texts joined and sent as one message.
    txHexText = bootstrap::Loader1Texts()[0] + bootstrap::Loader1Texts()[1];
    if (!sendBootstrapHex(txHexText))
        return Outcome::Ended;
    // ticks is reset here so the Loader 1 wait counts only from this send.
    ticks = 0;
    current = 548;
    return Outcome::Going;
}

std::optional<BootstrapTransfer::Outcome> BootstrapTransfer::awaitLoaderByte(uint8_t loaded, int tickLimit,
                                                                              const char* timedOutText,
                                                                              const char* badText)
{
    const std::string reply = job.link.received();
    if (reply.empty())
        return ++ticks > tickLimit ? end(Outcome::TimedOut, timedOutText) : Outcome::Going;
    // The expected byte anywhere in the reply counts as the answer.
    if (holdsByte(reply, loaded))
        return std::nullopt;
    // Any other reply ends the transfer at once, with no retry.
    return end(Outcome::Failed, badText);
}

BootstrapTransfer::Outcome BootstrapTransfer::awaitLoader1()
{
    // An empty optional means 0x22 arrived. A value (Going, TimedOut or Failed) is returned to
    // tick unchanged.
    if (const auto waiting = awaitLoaderByte(0x22, factory::Loader1TickLimit,
                                             "Timed out waiting for response to Loader 1",
                                             "Problem - bad checksum response to Loader1"))
        return *waiting;
    job.addHistory("Loader 1 complete");
    current = 550;
    return Outcome::Going;
}

BootstrapTransfer::Outcome BootstrapTransfer::sendLoader2()
{
    job.addHistory("Sending Loader 2...");
    const auto& texts = bootstrap::Loader2Texts();
    // Captured piece by piece, sent as one message.
    std::vector<uint8_t> loader;
    std::string error;
    // The texts are joined in pairs, and each pair is appended to loader. The first error stops
    // the loop.
    for (std::size_t piece = 0; piece < texts.size() && error.empty(); piece += 2) {
        txHexText = texts[piece] + texts[piece + 1];
        error = job.link.collectHexBytes(txHexText, loader);
    }
    if (!error.empty()) {
        // Nothing of a broken loader goes to the chip.
        job.failJob(JobEnd::ProgramError, error);
        return Outcome::Ended;
    }
    // Every pair goes out together, and the Loader 2 wait starts from this send.
    job.link.sendBytes(loader);
    ticks = 0;
    current = 552;
    return Outcome::Going;
}

BootstrapTransfer::Outcome BootstrapTransfer::awaitLoader2()
{
    if (const auto waiting = awaitLoaderByte(0x55, factory::Loader2TickLimit,
                                             "Timed out waiting for response to Loader 2",
                                             "Problem - bad checksum response to Loader 2"))
        return *waiting;
    job.addHistory("Loader 2 complete");
    job.addHistory("Sending Bootstrap...");
    job.addHistory("Sending Lines...");
    bootLineNo = 0;
    memoLineIndex = -1;
    endRecordSeen = false;
    // The first record is prepared and sent here. sendBootstrapRecords only handles its reply and
    // the records after it.
    expectedReply = prepareBootRecord();
    if (!sendBootstrapHex(txHexText))
        return Outcome::Ended;
    ticks = 0;
    // Both counters start fresh for the first record's wait.
    badChecksumCount = 0;
    current = 568;
    return Outcome::Going;
}

uint8_t BootstrapTransfer::prepareBootRecord()
{
    ++bootLineNo;
    ++memoLineIndex;
    const std::string text = "Sending line " + std::to_string(bootLineNo) + "...";
    // Both the progress report and the history show the running line number, one update per
    // record.
    job.reportProgress(JobProgress::Phase::BootstrapLines, bootLineNo, 0, text);
    job.replaceHistoryLine(text);
    const auto& memo = bootstrap::MemoBoot();
    // Running past the image's last line also ends the transfer, with 0 as the expected reply.
    if (memoLineIndex < 0 || static_cast<std::size_t>(memoLineIndex) >= memo.size()) {
        // An image without an end record stops here instead of running off.
        endRecordSeen = true;
        return 0;
    }
    const std::string& line = memo[static_cast<std::size_t>(memoLineIndex)];
    job.captureLine(line, "[mem]");
    // The chip's expected answer comes from the record's own checksum byte, not from the bytes
    // that are sent.
    int checksum = checksumOf(line);
    using namespace firmware::hexline;
    char type = line.size() > TypeDigitAt ? line[TypeDigitAt] : ' ';
    switch (type) {
    case '0':
        // Byte count, address and data, without the type and the checksum.
        txHexText =
            "00" + line.substr(ByteCountAt, TypeDigitAt - 1 - ByteCountAt) +
            (line.size() > DataAt + ChecksumDigits ? line.substr(DataAt, line.size() - DataAt - ChecksumDigits) : "");
        return static_cast<uint8_t>(checksum);
    case '1':
        txHexText = "01";
        // Flagging the end here makes the next tick report Loaded.
        endRecordSeen = true;
        return static_cast<uint8_t>(checksum);
    case '4':
        // The low byte of the extended linear address.
        txHexText = "04" + (line.size() >= DataAt + 4 ? line.substr(DataAt + 2, 2) : std::string());
        // The expected answer is the record's checksum plus two, wrapped to a byte: a record
        // ending in FF expects 0x01.
        return static_cast<uint8_t>((checksum + 2) % 256);
    default: return static_cast<uint8_t>(checksum);
    }
}

BootstrapTransfer::Outcome BootstrapTransfer::sendBootstrapRecords()
{
    // This is checked before any reply is read, so once the end record has been prepared and sent
    // the next tick returns Loaded.
    if (endRecordSeen) {
        return Outcome::Loaded;
    }
    std::string reply = job.link.received();
    if (reply.empty()) {
        // ticks is reset after each record goes out, so the time limit applies to each record
        // separately.
        if (++ticks > factory::BootLineTickLimit) {
            return end(Outcome::TimedOut, "Timed out waiting for response to Bootstrap line");
        }
    } else if (holdsByte(reply, expectedReply)) {
        expectedReply = prepareBootRecord();
        if (!sendBootstrapHex(txHexText))
            return Outcome::Ended;
        ticks = 0;
        badChecksumCount = 0;
    } else if (++badChecksumCount >= factory::BadChecksumLimit) {
        return end(Outcome::Failed, "Problem - got bad checksum 5 times, bad cable?");
    } else if (!sendBootstrapHex(txHexText)) {
        return Outcome::Ended;
    } else {
        ++resends;
    }
    return Outcome::Going;
}

BootstrapTransfer::Outcome BootstrapTransfer::tick()
{
    switch (current) {
    case 546: return sendLoader1();
    case 548: return awaitLoader1();
    case 550: return sendLoader2();
    case 552: return awaitLoader2();
    case 568: return sendBootstrapRecords();
    // Any other value of current does nothing and stays Going.
    default: return Outcome::Going;
    }
}

BootstrapTransfer::Outcome BootstrapTransfer::end(Outcome outcome, std::string message)
{
    // The text is kept for message(), and the outcome passes through so that callers can return
    // the call directly.
    said = std::move(message);
    return outcome;
}
