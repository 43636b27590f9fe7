#pragma once
// A port that passes everything on to a link the test keeps, so that one
// simulated unit stays on its cable while job objects come and go.

#include "serial/SerialBackend.h"

class LinkTo : public serial::SerialBackend {
public:
    // link outlives this object.
    explicit LinkTo(serial::SerialBackend& link) : link(link)
    {
        link.setNotifyHandler([this] { raiseNotify(); });
    }
    ~LinkTo() override { link.setNotifyHandler(nullptr); }
    LinkTo(const LinkTo&) = delete;
    LinkTo& operator=(const LinkTo&) = delete;

    int open(const std::string& device, int rxQueueSize, int txQueueSize) override
    {
        return link.open(device, rxQueueSize, txQueueSize);
    }
    void close() override { link.close(); }
    bool isOpen() const override { return link.isOpen(); }
    std::string lastError() const override { return link.lastError(); }
    std::string deniedGroup() const override { return link.deniedGroup(); }
    int applySettings(const serial::LineSettings& settings) override { return link.applySettings(settings); }
    int write(const uint8_t* data, std::size_t size) override { return link.write(data, size); }
    int read(uint8_t* data, std::size_t maxSize) override { return link.read(data, maxSize); }
    void flush(serial::Queue queue) override { link.flush(queue); }
    int bytesWaiting(serial::Queue queue) const override { return link.bytesWaiting(queue); }
    unsigned takeEvents() override { return link.takeEvents(); }

private:
    serial::SerialBackend& link;
};
