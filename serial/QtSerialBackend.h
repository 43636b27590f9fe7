#pragma once
// Real serial ports and pseudo-terminals through QSerialPort. Needs a Qt
// event loop on the owning thread.

#include "serial/LowLatency.h"
#include "serial/SerialBackend.h"

#include <QSerialPort>

#include <functional>
#include <memory>

namespace serial {

class QtSerialBackend : public SerialBackend {
public:
    explicit QtSerialBackend(LatencyRequest requestLowLatency = serial::requestLowLatency);
    ~QtSerialBackend() override;

    int open(const std::string& device, int rxQueueSize, int txQueueSize) override;
    void close() override;
    bool isOpen() const override;
    int applySettings(const LineSettings& settings) override;
    int write(const uint8_t* data, std::size_t size) override;
    int read(uint8_t* data, std::size_t maxSize) override;
    void flush(Queue queue) override;
    int bytesWaiting(Queue queue) const override;
    unsigned takeEvents() override;

    std::string lastError() const override;
    std::string deniedGroup() const override { return denied; }

private:
    void onError(QSerialPort::SerialPortError error);

    LatencyRequest latencyRequest;
    std::unique_ptr<QSerialPort> port;
    unsigned pending = 0;
    bool closing = false;
    std::string lost;
    std::string device; // as opened, to tell whether it is still there
    std::string denied;
};

} // namespace serial
