// The main window's primitives for talking to the unit: the receive buffer,
// framed commands, raw bytes from hex text and reply waits.

#include "common/ShortText.h"
#include "jobs/TForm1.h"
#include "common/HexDigits.h"

namespace {

// The longest stretch of received text searched for a terminator after the expected start, and
// also the most of what follows a reply that is kept.
constexpr std::size_t ReplyWindow = 125;

} // namespace

// Appends up to 255 newly received characters to the text that replies are searched in, so a reply
// split over several reads is still found whole.
void TForm1::ReadMessage(TSerial& Sender)
{
    std::string received;
    if (Sender.ReadText(received, 255) <= 0)
        return;
    appendShort(exchangeState.RxText, received);
    if (CaptureEnabled())
        CaptureLine(exchangeState.RxText, "[in]");
    // Not while a step is under way (its error box may be open): the tick
    // takes the request from there.
    if (jobState.FastTransfer && jobState.SeqState == 67 && !ticking)
        guardedStep([this] { takeBlockRequestNow(); });
}

// A whole message from the port replaces the received text instead of being added to it.
void TForm1::Serial1Message(TSerial&, const std::string& RxMessage)
{
    exchangeState.RxText = shortText(RxMessage);
    if (CaptureEnabled())
        CaptureLine(exchangeState.RxText, "[in]");
}

// Clearing the received text first keeps an earlier reply from satisfying the wait that follows.
// The wait count restarts and the sequence moves on one step, so the step after a send must be the
// one that waits for its reply.
void TForm1::SendCommand(const std::string& Address, const std::string& Command, bool WithAddress)
{
    exchangeState.RxText.clear();
    std::string text = WithAddress ? "<" + Address + "/" + Command + "\r" : Command + "\r";
    text = shortText(text);
    if (CaptureEnabled())
        CaptureLine(text, "[out]");
    sendBytes(std::vector<uint8_t>(text.begin(), text.end()));
    exchangeState.WaitTicks = 0;
    ++jobState.SeqState;
}

// Each pair of characters becomes one byte, stopping at the first pair that is not hexadecimal:
// "0AZZ" gives the byte 0x0A and a message naming '$ZZ'. Empty text returns at once and leaves the
// received text as it is.
std::string TForm1::collectHexBytes(const std::string& HexText, std::vector<uint8_t>& bytes)
{
    if (HexText.empty())
        return {};
    exchangeState.RxText.clear();
    if (CaptureEnabled())
        CaptureLine(HexText, "[out]");
    for (std::size_t i = 0; i + 1 < HexText.size(); i += 2) {
        int value = common::hexByteValue(HexText.data() + i);
        if (value < 0)
            return "'$" + HexText.substr(i, 2) + "' is not a valid integer value";
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return {};
}

bool TForm1::SendHexBytes(const std::string& HexText)
{
    std::vector<uint8_t> bytes;
    const std::string error = collectHexBytes(HexText, bytes);
    // The pairs before a bad one still go out, as they always did.
    sendBytes(bytes);
    if (!error.empty())
        showError(error);
    return error.empty();
}

// Unlike SendHexBytes, a bad pair means nothing is sent and the job ends as a program error.
bool TForm1::sendBootstrapHex(const std::string& hexText)
{
    std::vector<uint8_t> bytes;
    const std::string error = collectHexBytes(hexText, bytes);
    if (!error.empty()) {
        failJob(JobEnd::ProgramError, error);
        return false;
    }
    sendBytes(bytes);
    return true;
}

void TForm1::SendByte(uint8_t Value)
{
    Serial1.WriteByte(Value);
}

void TForm1::sendBytes(std::span<const uint8_t> bytes)
{
    Serial1.writeBytes(bytes.data(), bytes.size());
}

// Each call counts one tick of waiting. Once WaitLimit ticks are reached, the sequence goes to
// timeoutStep before the received text is even searched.
std::string TForm1::waitReply(const std::string& expected, char terminator, int16_t timeoutStep, int16_t successStep)
{
    ++exchangeState.WaitTicks;
    if (exchangeState.WaitTicks >= exchangeState.WaitLimit) {
        jobState.SeqState = timeoutStep;
        return "";
    }
    std::string reply = takeReply(expected, terminator);
    if (!reply.empty())
        jobState.SeqState = successStep;
    return reply;
}

// The reply runs from the start of the received text through the first terminator within
// ReplyWindow characters of expected, and what follows stays for the next wait. With "xxREADY\rzz"
// and "READY": at is 2, end is 5, the reply is "xxREADY\r" and "zz" is left.
std::string TForm1::takeReply(const std::string& expected, char terminator)
{
    if (expected.empty())
        return "";
    auto at = exchangeState.RxText.find(expected);
    if (at == std::string::npos)
        return "";
    auto window = exchangeState.RxText.substr(at, ReplyWindow);
    auto end = window.find(terminator);
    if (end == std::string::npos)
        return "";
    std::size_t terminatorAt = at + end;
    std::string reply = exchangeState.RxText.substr(0, terminatorAt + 1);
    exchangeState.RxText = exchangeState.RxText.substr(terminatorAt + 1, ReplyWindow);
    return reply;
}

std::string TForm1::WaitReplyCR(const std::string& Expected, int16_t TimeoutStep, int16_t SuccessStep)
{
    return waitReply(Expected, '\r', TimeoutStep, SuccessStep);
}

std::string TForm1::WaitReplyLF(const std::string& Expected, int16_t TimeoutStep, int16_t SuccessStep)
{
    return waitReply(Expected, '\n', TimeoutStep, SuccessStep);
}
