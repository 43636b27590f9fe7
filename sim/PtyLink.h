#pragma once
// A pseudo-terminal that stands for the unit's serial port, reachable by a
// symbolic link. It keeps its own handle on the device side, so the PC can
// open and close the port as often as it likes without hanging the line up,
// and so the rate the PC has set can be read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace sim {

class PtyLink {
public:
    // Throws std::runtime_error naming the path and the reason.
    explicit PtyLink(std::string linkPath);
    ~PtyLink();
    PtyLink(const PtyLink&) = delete;
    PtyLink& operator=(const PtyLink&) = delete;

    bool isConnected() const { return master >= 0; }
    int masterFd() const { return master; }
    const std::string& devicePath() const { return device; }
    const std::string& linkPath() const { return link; }

    // The rate the PC has set, 0 once disconnected.
    uint32_t pcBaud() const;
    // Whatever does not fit into the line's buffer is lost, as on a cable
    // nobody listens to.
    void send(const uint8_t* data, std::size_t size);
    // -1 with errno when nothing could be read.
    ssize_t receive(uint8_t* data, std::size_t size);
    // The device goes away: the PC's handle reads a hang-up.
    void disconnect();

private:
    void removeLink();

    std::string link;
    std::string device;
    int master = -1;
    int slave = -1;
    bool linked = false;
};

} // namespace sim
