#pragma once
// The bytes to and from the unit: what has been received so far and what
// goes out, captured as it goes. Waits for replies belong to the steps that
// wait (ReplyWait); the link holds no state of an exchange.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class CaptureFile;
class TSerial;

class UnitLink {
public:
    UnitLink(TSerial& serial, CaptureFile& capture);

    // Received text, cut to the length a reply is looked for in.
    const std::string& received() const { return inbox; }
    void clearReceived() { inbox.clear(); }

    // Text from the port, as it arrives or as a whole message.
    void receive(const std::string& text);
    void receiveMessage(const std::string& message);
    // Told after each arrival of text; the job may take a reply from there.
    std::function<void()> onReceived;

    // A framed command in one write; what came before it is dropped.
    void sendCommand(const std::string& address, const std::string& command, bool withAddress);
    // The bytes hexText spells, sent as one message, up to a pair that is
    // not hexadecimal; returns the error for that pair, empty when none.
    [[nodiscard]] std::string sendHexBytes(const std::string& hexText);
    // Empties the received text, captures hexText and adds the bytes it
    // spells to bytes; the error as sendHexBytes.
    [[nodiscard]] std::string collectHexBytes(const std::string& hexText, std::vector<uint8_t>& bytes);
    // Each message goes to the port in one write.
    void sendBytes(std::span<const uint8_t> bytes);
    // text as it is; the capture shows captured as sent.
    void sendText(const std::string& text, const std::string& captured);

    // The reply up to its terminator once expected has arrived, taken out of
    // the received text; empty while it has not.
    std::string takeReply(const std::string& expected, char terminator);

    // While a job waits for a unit, bytes that are no start of awaited are
    // taken out of the received text and returned, so that noise never
    // fills it and a unit's answer still finds room; a piece of awaited at
    // the end stays for the rest of it.
    std::string takeStrayBytes(const std::string& awaited);

private:
    TSerial& serial;
    CaptureFile& capture;
    std::string inbox;
};
