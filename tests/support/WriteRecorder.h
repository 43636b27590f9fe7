#pragma once
// A port that passes everything on to another one and keeps each write the
// component makes, so a test can see how the bytes were handed to the
// driver, not only which bytes went.

#include "serial/SerialBackend.h"

#include <memory>
#include <vector>

class WriteRecorder : public serial::SerialBackend {
public:
    // writes outlives the recorder: the test keeps it after handing the
    // recorder to the component.
    WriteRecorder(std::unique_ptr<serial::SerialBackend> inner, std::vector<std::vector<uint8_t>>& writes)
        : inner(std::move(inner)), writes(writes)
    {
        this->inner->setNotifyHandler([this] { raiseNotify(); });
    }
    ~WriteRecorder() override { inner->setNotifyHandler(nullptr); }

    int open(const std::string& device, int rxQueueSize, int txQueueSize) override
    {
        return inner->open(device, rxQueueSize, txQueueSize);
    }
    void close() override { inner->close(); }
    bool isOpen() const override { return inner->isOpen(); }
    std::string lastError() const override { return inner->lastError(); }
    std::string deniedGroup() const override { return inner->deniedGroup(); }
    int applySettings(const serial::LineSettings& settings) override { return inner->applySettings(settings); }
    int write(const uint8_t* data, std::size_t size) override
    {
        writes.emplace_back(data, data + size);
        return inner->write(data, size);
    }
    int read(uint8_t* data, std::size_t maxSize) override { return inner->read(data, maxSize); }
    void flush(serial::Queue queue) override { inner->flush(queue); }
    int bytesWaiting(serial::Queue queue) const override { return inner->bytesWaiting(queue); }
    unsigned takeEvents() override { return inner->takeEvents(); }

private:
    std::unique_ptr<serial::SerialBackend> inner;
    std::vector<std::vector<uint8_t>>& writes;
};
