#pragma once
// The command exchange with the unit: what has been received, the wait for
// a reply, and what goes out (captured as it goes).

#include "jobs/sequencer/StepSequencer.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class CaptureFile;
class TSerial;

class UnitLink {
public:
    UnitLink(TSerial& serial, CaptureFile& capture, StepSequencer& sequencer);

    // Received text, cut to the length a reply is looked for in.
    std::string received;
    // The reply wait: ticks waited, the limit, what the job waits for (the
    // time-out names it) and the reply taken.
    int16_t waitTicks = 0;
    int16_t waitLimit = 0;
    std::string waitText;
    std::string reply;
    // Tries of the step under way.
    int16_t tries = 0;

    // Text from the port, as it arrives or as a whole message.
    void receive(const std::string& text);
    void receiveMessage(const std::string& message);
    // Told after each arrival of text; the job may take a reply from there.
    std::function<void()> onReceived;

    // A framed command; the job moves on to the next step.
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

    // One tick of a reply wait: the reply up to its terminator once expected
    // has arrived (the job goes to successStep), or the job goes to
    // timeoutStep when the limit is reached.
    std::string waitReply(const std::string& expected, char terminator, int16_t timeoutStep, int16_t successStep);
    // The reply up to its terminator once expected has arrived, taken out of
    // the received text; empty while it has not.
    std::string takeReply(const std::string& expected, char terminator);

    // The one way in for the unit's record request, from the tick and from
    // the receive path: answer gets the request once it is whole, and never
    // while another step is under way.
    void takeRecordRequest(const std::function<void(const std::string&)>& answer);

    // While a job waits for a unit, bytes that are no start of awaited are
    // taken out of the received text and returned, so that noise never
    // fills it and a unit's answer still finds room; a piece of awaited at
    // the end stays for the rest of it.
    std::string takeStrayBytes(const std::string& awaited);

private:
    TSerial& serial;
    CaptureFile& capture;
    StepSequencer& sequencer;
};
