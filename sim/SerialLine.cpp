/*
 * Moves bytes between the PC and the unit in time order. pcSend() queues PC bytes on the toUnit
 * wire, and collectUnitOutput() puts the unit's output on the toPc wire. runTo() repeatedly takes
 * the earliest event among both wires, the adapter release and the unit's own timers. Bytes for
 * the PC pass through an adapter model that holds them until a latency expires or its buffer
 * fills.
 */
#include "sim/SerialLine.h"

#include <algorithm>

namespace sim {

void SerialLine::pcSend(const uint8_t* data, std::size_t size, uint32_t pcBaud, int64_t nowUs)
{
    // The line clock never goes back, so a send stamped earlier is placed at the current clock.
    clockUs = std::max(clockUs, nowUs);
    for (std::size_t i = 0; i < size; ++i)
        toUnit.push({data[i], pcBaud, false}, clockUs);
}

void SerialLine::collectUnitOutput(uint32_t pcBaud)
{
    // Once the unit has vanished, both wires are emptied on every collect.
    if (unit.vanished()) {
        toPc.clear();
        toUnit.clear();
        return;
    }
    for (const TxByte& byte : unit.takeOutput()) {
        // Noise has no rate of its own; it takes as long as a byte at the
        // PC's rate.
        const bool noise = byte.baud == 0;
        // Noise is marked anyRate, so it reaches the PC at whatever rate the PC listens.
        toPc.push({byte.value, noise ? pcBaud : byte.baud, noise}, clockUs);
    }
}

void SerialLine::arriveAtPc(uint8_t byte, uint32_t pcBaud, const std::function<void(uint8_t)>& toPcSink,
                            Activity& activity)
{
    const int64_t latencyUs = unit.config().adapterLatencyUs;
    if (latencyUs <= 0) {
        toPcSink(byte);
        ++activity.deliveredToPc;
        return;
    }
    // Latency counts from a batch's first byte, and later bytes do not push it back. A latency of
    // 1000 µs with a first byte at 5000 releases the batch at 6000.
    if (held.empty())
        releaseUs = clockUs + latencyUs;
    held.push_back(byte);
    if (held.size() >= kAdapterBufferBytes)
        releaseHeld(pcBaud, toPcSink, activity);
}

void SerialLine::releaseHeld(uint32_t pcBaud, const std::function<void(uint8_t)>& toPcSink, Activity& activity)
{
    // A port closed meanwhile gets nothing.
    if (pcBaud != 0) {
        for (uint8_t byte : held)
            toPcSink(byte);
        activity.deliveredToPc += held.size();
    }
    held.clear();
    releaseUs.reset();
}

std::optional<int64_t> SerialLine::nextEventUs() const
{
    std::optional<int64_t> next = unit.nextEventUs();
    for (const std::optional<int64_t>& arrival : {toUnit.nextArrivalUs(), toPc.nextArrivalUs(), releaseUs})
        if (arrival && (!next || *arrival < *next))
            next = arrival;
    return next;
}

SerialLine::Activity SerialLine::runTo(int64_t targetUs, uint32_t pcBaud, const std::function<void(uint8_t)>& toPcSink)
{
    Activity activity;
    collectUnitOutput(pcBaud);
    while (true) {
        const std::optional<int64_t> next = nextEventUs();
        if (!next || *next > targetUs)
            break;
        clockUs = std::max(clockUs, *next);
        // On equal times the adapter release runs first, then a byte reaching the unit, then one
        // reaching the PC, then the unit's timers. One event runs per pass, and new unit output is
        // collected after each.
        if (releaseUs == next) {
            releaseHeld(pcBaud, toPcSink, activity);
        } else if (toUnit.nextArrivalUs() == next) {
            const WireByte byte = toUnit.pop();
            unit.receive(byte.value, byte.baud, clockUs);
            if (toUnit.empty())
                activity.pcTransmitEmptied = true;
        } else if (toPc.nextArrivalUs() == next) {
            const WireByte byte = toPc.pop();
            // A byte at a different rate than the PC now uses is dropped here, and so is any byte
            // while the port is closed.
            if (pcBaud != 0 && (byte.anyRate || byte.baud == pcBaud))
                arriveAtPc(byte.value, pcBaud, toPcSink, activity);
        } else {
            unit.advanceTo(clockUs);
        }
        collectUnitOutput(pcBaud);
    }
    // The unit is brought up to targetUs even if no event fell there, so its clock and output are
    // current on return.
    clockUs = std::max(clockUs, targetUs);
    unit.advanceTo(clockUs);
    collectUnitOutput(pcBaud);
    return activity;
}

void SerialLine::powerCycleUnit(int64_t nowUs)
{
    clockUs = std::max(clockUs, nowUs);
    unit.powerCycle(clockUs);
    // Bytes heading for the PC are cut off. The PC's bytes to the unit stay on the wire and reach
    // the freshly powered unit.
    toPc.clear();
}

} // namespace sim
