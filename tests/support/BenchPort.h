#pragma once
// A bench port for runs with unit after unit: the device node, and the
// simulated unit on its cable now. The test plugs in the next unit, pulls a
// device and brings it back; each job object opens whatever unit is there.

#include "serial/SerialBackend.h"
#include "sim/VirtualLink.h"

#include <cerrno>
#include <memory>
#include <vector>

class BenchPort {
public:
    // Every unit that was on the port; the last is the one there now.
    std::vector<std::unique_ptr<sim::VirtualLink>> units;
    // The device node exists.
    bool present = true;

    // A new unit on the cable, switched on after powerOnUs (0: as its
    // config says).
    sim::VirtualLink& plugIn(sim::UnitConfig config, int64_t nowUs, int64_t powerOnUs = 0)
    {
        if (powerOnUs != 0)
            config.powerOnDelayUs = powerOnUs;
        units.push_back(std::make_unique<sim::VirtualLink>(std::move(config), nowUs));
        present = true;
        return *units.back();
    }
    sim::VirtualLink& current() { return *units.back(); }
    // The device node is there: a unit that vanished took it with it.
    bool deviceThere() const { return present && !units.empty() && !units.back()->unit().vanished(); }
    void advance(int64_t us)
    {
        if (!units.empty())
            units.back()->advance(us);
    }
};

// The job object's end of a bench port: the unit there when it opens.
class BenchCable : public serial::SerialBackend {
public:
    explicit BenchCable(BenchPort& port) : port(port) {}
    ~BenchCable() override { unbind(); }

    int open(const std::string& device, int rxQueueSize, int txQueueSize) override
    {
        unbind();
        if (!port.present || port.units.empty())
            return serial::IE_BADID;
        link = &port.current();
        link->setNotifyHandler([this] { raiseNotify(); });
        return link->open(device, rxQueueSize, txQueueSize);
    }
    void close() override
    {
        if (link)
            link->close();
    }
    bool isOpen() const override { return link && link->isOpen(); }
    std::string lastError() const override
    {
        return link ? link->lastError() : std::string("No such file or directory");
    }
    int applySettings(const serial::LineSettings& settings) override
    {
        return link ? link->applySettings(settings) : serial::IE_NOPEN;
    }
    int write(const uint8_t* data, std::size_t size) override { return link ? link->write(data, size) : -1; }
    int read(uint8_t* data, std::size_t maxSize) override { return link ? link->read(data, maxSize) : -1; }
    void flush(serial::Queue queue) override
    {
        if (link)
            link->flush(queue);
    }
    int bytesWaiting(serial::Queue queue) const override { return link ? link->bytesWaiting(queue) : 0; }
    unsigned takeEvents() override { return link ? link->takeEvents() : 0; }

private:
    void unbind()
    {
        if (link)
            link->setNotifyHandler(nullptr);
        link = nullptr;
    }
    BenchPort& port;
    sim::VirtualLink* link = nullptr;
};
