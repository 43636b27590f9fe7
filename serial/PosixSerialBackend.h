#pragma once
// Real serial ports and pseudo-terminals through termios, for a program
// without Qt: the device's descriptor is watched by the caller's event loop.

#include "serial/Watcher.h"
#include "serial/LowLatency.h"
#include "serial/SerialBackend.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace serial {

class PosixSerialBackend : public SerialBackend {
public:
    explicit PosixSerialBackend(Watcher& watcher, LatencyRequest requestLowLatency = serial::requestLowLatency);
    ~PosixSerialBackend() override;
    PosixSerialBackend(const PosixSerialBackend&) = delete;
    PosixSerialBackend& operator=(const PosixSerialBackend&) = delete;

    int open(const std::string& device, int rxQueueSize, int txQueueSize) override;
    void close() override;
    bool isOpen() const override { return fd >= 0; }
    int applySettings(const LineSettings& settings) override;
    int write(const uint8_t* data, std::size_t size) override;
    int read(uint8_t* data, std::size_t maxSize) override;
    void flush(Queue queue) override;
    int bytesWaiting(Queue queue) const override;
    unsigned takeEvents() override;

    std::string lastError() const override;
    std::string deniedGroup() const override { return denied; }

private:
    void readable();
    // Reads what the device holds into the inbox; false when it is gone.
    bool drain();
    void lose(int error);

    Watcher& watcher;
    LatencyRequest latencyRequest;
    int fd = -1;
    std::vector<uint8_t> inbox;
    unsigned pending = 0;
    std::string lost;
    std::string device; // as opened, to tell whether it is still there
    std::string denied;
};

} // namespace serial
