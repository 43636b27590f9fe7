#pragma once
// The PC's end of a cable to a simulated unit, in process and in virtual
// time: the serial component talks to it like to a port, and the test moves
// the clock. Nothing happens between calls to advance/advanceTo; events
// found while advancing are announced once, when the link has reached the
// new time.

#include "serial/SerialBackend.h"
#include "sim/SerialLine.h"
#include "sim/SimulatedUnit.h"

#include <cstdint>
#include <deque>
#include <string>

namespace sim {

class VirtualLink : public serial::SerialBackend {
public:
    explicit VirtualLink(UnitConfig config, int64_t startUs = 0);

    int open(const std::string& device, int rxQueueSize, int txQueueSize) override;
    void close() override;
    bool isOpen() const override;
    std::string lastError() const override;
    int applySettings(const serial::LineSettings& settings) override;
    int write(const uint8_t* data, std::size_t size) override;
    int read(uint8_t* data, std::size_t maxSize) override;
    void flush(serial::Queue queue) override;
    int bytesWaiting(serial::Queue queue) const override;
    unsigned takeEvents() override;

    void advanceTo(int64_t nowUs);
    void advance(int64_t us) { advanceTo(clockUs + us); }
    int64_t nowUs() const { return clockUs; }

    // Result of the following openings: 0 or more succeeds, a negative
    // result code fails.
    void setOpenResult(int result) { openResult = result; }
    const std::string& deviceName() const { return device; }
    uint32_t baudRate() const { return settings.baudRate; }

    SimulatedUnit& unit() { return simulated; }
    const SimulatedUnit& unit() const { return simulated; }
    void powerCycleUnit();

private:
    SimulatedUnit simulated;
    SerialLine line;
    int64_t clockUs;

    bool opened = false;
    int openResult = 0;
    std::string device;
    serial::LineSettings settings;
    std::deque<uint8_t> received;
    unsigned pendingEvents = 0;
};

} // namespace sim
