#pragma once
// COM ports through the Win32 API, for the command line on Windows. A read
// of one byte is always under way, overlapped, and its event is watched by
// the caller's event loop: the port is read only when it has bytes.

#include "serial/SerialBackend.h"
#include "serial/Watcher.h"
#include "serial/WinApi.h"
#include "serial/WinHandle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace serial {

class WinSerialBackend : public SerialBackend {
public:
    explicit WinSerialBackend(Watcher& watcher);
    ~WinSerialBackend() override;
    WinSerialBackend(const WinSerialBackend&) = delete;
    WinSerialBackend& operator=(const WinSerialBackend&) = delete;

    int open(const std::string& device, int rxQueueSize, int txQueueSize) override;
    void close() override;
    bool isOpen() const override { return static_cast<bool>(port); }
    int applySettings(const LineSettings& settings) override;
    int write(const uint8_t* data, std::size_t size) override;
    int read(uint8_t* data, std::size_t maxSize) override;
    void flush(Queue queue) override;
    int bytesWaiting(Queue queue) const override;
    unsigned takeEvents() override;

    std::string lastError() const override;

private:
    void readable();
    // Starts the next one-byte read; false when the port is gone.
    bool startRead();
    // Takes in what the driver holds beyond the byte read; false when gone.
    bool drainQueued();
    // Waits for an overlapped request on ioEvent, at most waitMs; the count
    // done, or an error (ERROR_SUCCESS when it went through).
    DWORD finish(OVERLAPPED& request, DWORD waitMs, DWORD& done);
    void lose(DWORD error);

    Watcher& watcher;
    WinHandle port;
    WinHandle readEvent; // the loop waits on it
    WinHandle ioEvent;   // the requests waited for at once: writes, the drain
    OVERLAPPED reading{};
    bool readPending = false;
    uint8_t firstByte = 0;
    std::vector<uint8_t> inbox;
    unsigned pending = 0;
    std::string lost;
    std::string device; // as opened, to tell whether it is still there
};

} // namespace serial
