#pragma once
// The cable between the PC and a simulated unit: both directions as wires,
// run in time order together with the unit's timers. A byte reaches the
// other end only if that end listens at the byte's rate when it arrives;
// otherwise it is garbage there. A byte keeps the rate it was sent with, so
// bytes still on the wire when the PC changes its rate become garbage.

#include "sim/SimulatedUnit.h"
#include "sim/Wire.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace sim {

// What a USB serial adapter's receive buffer holds before it must hand it
// on: a 64-byte USB packet less two status bytes, as the common chips have.
inline constexpr std::size_t kAdapterBufferBytes = 62;

class SerialLine {
public:
    explicit SerialLine(SimulatedUnit& unit) : unit(unit) {}

    // The PC sends bytes at its rate at nowUs.
    void pcSend(const uint8_t* data, std::size_t size, uint32_t pcBaud, int64_t nowUs);

    struct Activity {
        std::size_t deliveredToPc = 0;
        bool pcTransmitEmptied = false;
    };
    // Runs the line and the unit up to targetUs. pcBaud is the rate the PC
    // listens at meanwhile, 0 while its port is closed; bytes that reach it
    // go to toPc.
    Activity runTo(int64_t targetUs, uint32_t pcBaud, const std::function<void(uint8_t)>& toPc);
    std::optional<int64_t> nextEventUs() const;

    // Bytes the PC has sent that have not fully arrived.
    std::size_t pcBytesInFlight() const { return toUnit.size(); }
    void dropPcWaiting() { toUnit.dropWaiting(); }
    // The PC's port closes: what its adapter held is lost.
    void dropHeldForPc()
    {
        held.clear();
        releaseUs.reset();
    }
    // Power-cycles the unit; what it was still sending is cut off.
    void powerCycleUnit(int64_t nowUs);
    int64_t nowUs() const { return clockUs; }

private:
    void collectUnitOutput(uint32_t pcBaud);
    // A byte for the PC reaches its adapter; held or handed on.
    void arriveAtPc(uint8_t byte, uint32_t pcBaud, const std::function<void(uint8_t)>& toPc, Activity& activity);
    void releaseHeld(uint32_t pcBaud, const std::function<void(uint8_t)>& toPc, Activity& activity);

    SimulatedUnit& unit;
    Wire toUnit;
    Wire toPc;
    int64_t clockUs = 0;
    // Held by the adapter, and when it hands them on.
    std::vector<uint8_t> held;
    std::optional<int64_t> releaseUs;
};

} // namespace sim
