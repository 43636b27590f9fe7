/*
 * Keeps one inbox string between the serial port and the job. Arriving text is appended to it or
 * replaces it, commands and hex sends first empty it, and replies or stray bytes are taken out of
 * it. What goes through it is captured when capture is on, except bytes passed straight to
 * sendBytes.
 */
#include "jobs/link/UnitLink.h"

#include "jobs/link/ReplyText.h"

#include "capture/CaptureFile.h"
#include "common/HexDigits.h"
#include "common/ShortText.h"
#include "serial/TSerial.h"

#include <algorithm>

UnitLink::UnitLink(TSerial& serial, CaptureFile& capture) : serial(serial), capture(capture)
{
}

void UnitLink::receive(const std::string& text)
{
    appendShort(inbox, text);
    // The whole inbox is captured, not just the new text. Unlike this method, receiveMessage does
    // not call onReceived.
    if (capture.CaptureEnabled())
        capture.CaptureLine(inbox, "[in]");
    if (onReceived)
        onReceived();
}

void UnitLink::receiveMessage(const std::string& message)
{
    inbox = shortText(message);
    if (capture.CaptureEnabled())
        capture.CaptureLine(inbox, "[in]");
}

void UnitLink::sendCommand(const std::string& address, const std::string& command, bool withAddress)
{
    inbox.clear();
    const std::string text = shortText(commandText(address, command, withAddress));
    if (capture.CaptureEnabled())
        capture.CaptureLine(text, "[out]");
    sendBytes(std::vector<uint8_t>(text.begin(), text.end()));
}

std::string UnitLink::collectHexBytes(const std::string& hexText, std::vector<uint8_t>& bytes)
{
    // An empty hexText leaves the inbox and the capture untouched; an odd last digit is ignored.
    if (hexText.empty())
        return {};
    inbox.clear();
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

std::string UnitLink::takeReply(const std::string& expected, char terminator)
{
    return takeReplyFrom(inbox, expected, terminator);
}

std::string UnitLink::takeStrayBytes(const std::string& awaited)
{
    if (inbox.find(awaited) != std::string::npos)
        return {};
    // Keeps the longest end of inbox that starts awaited: inbox "noiseOK" with awaited "OK>" keeps
    // "OK" and returns "noise". An empty awaited is always found above, so awaited.size() - 1
    // never wraps.
    std::size_t kept = std::min(inbox.size(), awaited.size() - 1);
    while (kept > 0 && inbox.compare(inbox.size() - kept, kept, awaited, 0, kept) != 0)
        --kept;
    std::string stray = inbox.substr(0, inbox.size() - kept);
    inbox.erase(0, stray.size());
    return stray;
}
