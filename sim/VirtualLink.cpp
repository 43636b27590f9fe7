/*
 * Serves as the PC's port onto a simulated unit in virtual time. write puts bytes onto the
 * SerialLine at the current baud rate, and advanceTo runs the line up to a new time. While
 * advancing, bytes that reach the PC are queued in received, and the activity is turned into event
 * bits that takeEvents hands out and clears. open and close both empty that queue and the pending
 * events. A vanished unit makes the link read as closed and gives the error text.
 */
#include "sim/VirtualLink.h"

#include <utility>

namespace sim {

using serial::Queue;

VirtualLink::VirtualLink(UnitConfig config, int64_t startUs)
    : simulated(std::move(config), startUs), line(simulated), clockUs(startUs)
{
}

int VirtualLink::open(const std::string& name, int, int)
{
    // Any earlier session is closed first, so reopening never keeps its queued bytes or events;
    // device is recorded even when this open then fails.
    close();
    device = name;
    if (openResult < 0)
        return openResult;
    if (simulated.vanished())
        return serial::IE_BADID;
    opened = true;
    received.clear();
    pendingEvents = 0;
    return openResult;
}

void VirtualLink::close()
{
    if (!opened)
        return;
    opened = false;
    received.clear();
    pendingEvents = 0;
    // Closing drops what was waiting to go; the byte on the wire completes.
    line.dropPcWaiting();
    line.dropHeldForPc();
}

bool VirtualLink::isOpen() const
{
    return opened && !simulated.vanished();
}

std::string VirtualLink::lastError() const
{
    return simulated.vanished() ? "No such device" : std::string();
}

int VirtualLink::applySettings(const serial::LineSettings& newSettings)
{
    if (!isOpen())
        return serial::IE_NOPEN;
    if (newSettings.baudRate == 0)
        return serial::IE_BAUDRATE;
    settings = newSettings;
    return 0;
}

int VirtualLink::write(const uint8_t* data, std::size_t size)
{
    if (!isOpen())
        return 0;
    line.pcSend(data, size, settings.baudRate, clockUs);
    return static_cast<int>(size);
}

int VirtualLink::read(uint8_t* data, std::size_t maxSize)
{
    std::size_t n = 0;
    while (n < maxSize && !received.empty()) {
        data[n++] = received.front();
        received.pop_front();
    }
    return static_cast<int>(n);
}

void VirtualLink::flush(Queue queue)
{
    if (queue == Queue::Receive)
        received.clear();
    else
        line.dropPcWaiting();
}

int VirtualLink::bytesWaiting(Queue queue) const
{
    if (queue == Queue::Receive)
        return static_cast<int>(received.size());
    return static_cast<int>(line.pcBytesInFlight());
}

unsigned VirtualLink::takeEvents()
{
    return std::exchange(pendingEvents, 0u);
}

void VirtualLink::advanceTo(int64_t nowUs)
{
    // Time never runs backwards: an earlier nowUs leaves the clock, the line and the events as
    // they were.
    if (nowUs < clockUs)
        return;
    const bool wasOpen = isOpen();
    const uint32_t listening = isOpen() ? settings.baudRate : 0;
    const SerialLine::Activity activity =
        line.runTo(nowUs, listening, [this](uint8_t byte) { received.push_back(byte); });
    clockUs = nowUs;

    unsigned events = 0;
    if (activity.deliveredToPc > 0)
        events |= serial::EV_RXCHAR;
    // This uses opened rather than isOpen; a unit that vanished in this step is dealt with just
    // below.
    if (activity.pcTransmitEmptied && opened)
        events |= serial::EV_TXEMPTY;
    // A unit that vanished during the step cancels its events and any bytes just received, but the
    // notify below still fires once for the change from open to gone.
    if (!isOpen()) {
        events = 0;
        received.clear();
    }
    pendingEvents |= events;
    // Also tell the component when the device has just gone, so it sees
    // the port closed without waiting for its next look.
    if (events != 0 || (wasOpen && !isOpen()))
        raiseNotify();
}

void VirtualLink::powerCycleUnit()
{
    line.powerCycleUnit(clockUs);
}

} // namespace sim
