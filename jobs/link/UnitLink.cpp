#include "jobs/link/UnitLink.h"

#include "capture/CaptureFile.h"
#include "common/HexDigits.h"
#include "common/ShortText.h"
#include "serial/TSerial.h"

namespace {

constexpr std::size_t ReplyWindow = 125;

} // namespace

UnitLink::UnitLink(TSerial& serial, CaptureFile& capture, StepSequencer& sequencer)
    : serial(serial), capture(capture), sequencer(sequencer)
{
}

void UnitLink::receive(const std::string& text)
{
    appendShort(received, text);
    if (capture.CaptureEnabled())
        capture.CaptureLine(received, "[in]");
    if (onReceived)
        onReceived();
}

void UnitLink::receiveMessage(const std::string& message)
{
    received = shortText(message);
    if (capture.CaptureEnabled())
        capture.CaptureLine(received, "[in]");
}

void UnitLink::sendCommand(const std::string& address, const std::string& command, bool withAddress)
{
    received.clear();
    std::string text = withAddress ? "<" + address + "/" + command + "\r" : command + "\r";
    text = shortText(text);
    if (capture.CaptureEnabled())
        capture.CaptureLine(text, "[out]");
    sendBytes(std::vector<uint8_t>(text.begin(), text.end()));
    waitTicks = 0;
    sequencer.next();
}

std::string UnitLink::collectHexBytes(const std::string& hexText, std::vector<uint8_t>& bytes)
{
    if (hexText.empty())
        return {};
    received.clear();
    if (capture.CaptureEnabled())
        capture.CaptureLine(hexText, "[out]");
    for (std::size_t i = 0; i + 1 < hexText.size(); i += 2) {
        int value = common::hexByteValue(hexText.data() + i);
        if (value < 0)
            return "'$" + hexText.substr(i, 2) + "' is not a valid integer value";
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return {};
}

std::string UnitLink::sendHexBytes(const std::string& hexText)
{
    std::vector<uint8_t> bytes;
    const std::string error = collectHexBytes(hexText, bytes);
    // The pairs before a bad one still go out, as they always did.
    sendBytes(bytes);
    return error;
}

void UnitLink::sendBytes(std::span<const uint8_t> bytes)
{
    serial.writeBytes(bytes.data(), bytes.size());
}

void UnitLink::sendText(const std::string& text, const std::string& captured)
{
    serial.WriteText(text);
    if (capture.CaptureEnabled())
        capture.CaptureLine(captured, "[out]");
}

std::string UnitLink::waitReply(const std::string& expected, char terminator, int16_t timeoutStep, int16_t successStep)
{
    ++waitTicks;
    if (waitTicks >= waitLimit) {
        sequencer.go(timeoutStep);
        return "";
    }
    std::string taken = takeReply(expected, terminator);
    if (!taken.empty())
        sequencer.go(successStep);
    return taken;
}

std::string UnitLink::takeReply(const std::string& expected, char terminator)
{
    if (expected.empty())
        return "";
    auto at = received.find(expected);
    if (at == std::string::npos)
        return "";
    auto window = received.substr(at, ReplyWindow);
    auto end = window.find(terminator);
    if (end == std::string::npos)
        return "";
    std::size_t terminatorAt = at + end;
    std::string taken = received.substr(0, terminatorAt + 1);
    received = received.substr(terminatorAt + 1, ReplyWindow);
    return taken;
}

void UnitLink::takeRecordRequest(const std::function<void(const std::string&)>& answer)
{
    std::string request = takeReply("LO", '\r');
    if (request.empty())
        return;
    StepSequencer::Busy busy(sequencer);
    reply = request;
    answer(request);
}
