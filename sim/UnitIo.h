#pragma once
// The unit's UART and its tally, shared by the programs that run on it in
// turn (boot block, bootstrap loader, application).

#include <cstdint>
#include <string_view>
#include <vector>

namespace sim {

// A byte the unit has sent, with the rate it went out at; 0 marks line
// noise, which is garbage at whatever rate the receiver listens.
struct TxByte {
    uint8_t value = 0;
    uint32_t baud = 0;
};

struct UnitCounters {
    uint64_t recordsAccepted = 0;
    uint64_t resendsAsked = 0;
    uint64_t bootstrapCommands = 0;
    uint64_t faultsInjected = 0;
    uint64_t noiseBytes = 0;
    uint64_t garbageBytes = 0; // received at a rate the unit was not listening at
};

class UnitIo {
public:
    explicit UnitIo(bool silent) : silent(silent) {}

    void send(std::string_view text, uint32_t baud);
    void sendByte(uint8_t value, uint32_t baud);
    void sendNoise(uint8_t value);

    bool hasOutput() const { return !output.empty(); }
    std::vector<TxByte> takeOutput();
    void dropOutput() { output.clear(); }

    UnitCounters counters;

private:
    bool silent;
    std::vector<TxByte> output;
};

} // namespace sim
