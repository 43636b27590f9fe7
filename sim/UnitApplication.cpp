/*
 * Collects the bytes heard at the application rate into a line until a carriage return, then
 * answers the two known queries through the shared UART. Bytes at any other rate are only counted
 * as garbage.
 */
#include "sim/UnitApplication.h"

#include <cstdio>

namespace sim {

namespace {

constexpr std::size_t kMaxLine = 255;

std::string hex4(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

} // namespace

UnitApplication::UnitApplication(const UnitConfig& config, const FlashMemory& memory, UnitIo& io)
    : config(config), memory(memory), io(io)
{
}

void UnitApplication::receive(uint8_t byte, uint32_t senderBaud)
{
    if (senderBaud != kApplicationBaud) {
        ++io.counters.garbageBytes;
        return;
    }
    if (byte == '\n')
        return;
    if (byte == '\r') {
        answer(line);
        line.clear();
        return;
    }
    // Bytes past 255 are dropped. An overlong line still ends at its carriage return, but it can
    // then no longer match a query.
    if (line.size() < kMaxLine)
        line.push_back(static_cast<char>(byte));
}

void UnitApplication::answer(const std::string& query)
{
    // Queries addressed to other units, and unknown ones, go unanswered.
    std::string reply;
    if (query == "<0000/SWR?")
        reply = ">0000/SWR=" + config.softwareVersion;
    else if (query == "<0000/FCS?")
        reply = ">0000/FCS=Boot:" + hex4(config.bootChecksum) + " Main:" + hex4(memory.checksum());
    else
        return;
    io.send(reply + "\r\n", kApplicationBaud);
}

} // namespace sim
