/*
 * Queues each byte the unit sends, with its rate, until the transport takes the whole queue. A
 * silent unit drops its text and counts a fault instead, but noise bytes still get through.
 */
#include "sim/UnitIo.h"

#include <utility>

namespace sim {

void UnitIo::send(std::string_view text, uint32_t baud)
{
    if (silent) {
        ++counters.faultsInjected;
        return;
    }
    for (char c : text)
        output.push_back({static_cast<uint8_t>(c), baud});
}

void UnitIo::sendByte(uint8_t value, uint32_t baud)
{
    send(std::string_view(reinterpret_cast<const char*>(&value), 1), baud);
}

void UnitIo::sendNoise(uint8_t value)
{
    output.push_back({value, 0});
    ++counters.noiseBytes;
    ++counters.faultsInjected;
}

std::vector<TxByte> UnitIo::takeOutput()
{
    return std::exchange(output, {});
}

} // namespace sim
