#pragma once
// The platform serial layer behind TSerial: one device, opened and configured
// by the component, read and written in bytes. Implementations: QSerialPort
// (real ports and pseudo-terminals), the in-memory test port and the
// simulated unit's in-process link.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace serial {

enum class Parity { None, Odd, Even, Mark, Space };
enum class FlowControl { None, RtsCts, DtrDsr, XonXoff };

// What the component hands to the layer when it applies its settings.
struct LineSettings {
    uint32_t baudRate = 9600;
    int dataBits = 8;
    Parity parity = Parity::None;
    int stopBits = 1;
    FlowControl flow = FlowControl::None;
    bool checkParity = false;
    // TSerial hands these on with every setting; the Qt
    // backend has no use for them (Qt picks its own XON/XOFF and timeouts).
    uint8_t xonChar = 0x11;
    uint8_t xoffChar = 0x13;
    int xonLimit = 341;
    int xoffLimit = 341;
    int handshakeTimeoutMs = 0;
};

// Result codes of open and applySettings; the negative ones carry the
// meaning of the component's error table.
enum ResultCode : int {
    IE_BADID = -1,
    IE_OPEN = -2,
    IE_NOPEN = -3,
    IE_MEMORY = -4,
    IE_DEFAULT = -5,
    IE_HARDWARE = -10,
    IE_BYTESIZE = -11,
    IE_BAUDRATE = -12,
};

// Event bits, as the component's event mask names them.
enum EventBits : unsigned {
    EV_RXCHAR = 0x0001,
    EV_TXEMPTY = 0x0004,
};

enum class Queue { Transmit, Receive };

class SerialBackend {
public:
    virtual ~SerialBackend() = default;

    // Opens the device; returns 0 or more on success, a negative ResultCode
    // on failure. Opening an open backend closes it first.
    [[nodiscard]] virtual int open(const std::string& device, int rxQueueSize, int txQueueSize) = 0;
    virtual void close() = 0;
    // False also after the device vanished while open.
    virtual bool isOpen() const = 0;
    // The system's words for why the device vanished or would not open;
    // empty when it has none.
    virtual std::string lastError() const { return {}; }
    // The group whose members may use the device, when the last opening was
    // refused because the user is not one of them; empty otherwise.
    virtual std::string deniedGroup() const { return {}; }
    // 0 on success or a negative ResultCode; the port stays open either way.
    [[nodiscard]] virtual int applySettings(const LineSettings& settings) = 0;

    // Queues bytes for sending; returns the count queued.
    virtual int write(const uint8_t* data, std::size_t size) = 0;
    // Reads what has arrived, at most maxSize bytes; returns the count (0 if none).
    [[nodiscard]] virtual int read(uint8_t* data, std::size_t maxSize) = 0;
    virtual void flush(Queue queue) = 0;
    virtual int bytesWaiting(Queue queue) const = 0;

    // Returns and clears the events (EventBits) pending since the last call.
    virtual unsigned takeEvents() = 0;

    // Called (on the owning thread) whenever events become pending, so the
    // component can raise them between ticks; may stay unset.
    void setNotifyHandler(std::function<void()> handler) { notify = std::move(handler); }

protected:
    void raiseNotify()
    {
        if (notify)
            notify();
    }

private:
    std::function<void()> notify;
};

} // namespace serial
