#pragma once
// An in-memory port for tests: what the component writes is kept, what the
// test delivers is read back, and opening can be made to fail.

#include "serial/SerialBackend.h"

#include <deque>
#include <string>
#include <vector>

namespace serial {

class MemoryBackend : public SerialBackend {
public:
    struct Shared {
        // Result of the next openings; 0 or more succeeds.
        int openResult = 0;
        int applyResult = 0;
        bool opened = false;
        std::string device;
        int openCount = 0;
        LineSettings settings;
        std::vector<uint8_t> written;
        // The same bytes, one entry per write.
        std::vector<std::vector<uint8_t>> writes;
        std::deque<uint8_t> incoming;
        unsigned pendingEvents = 0;
        int rxFlushes = 0;
        int txFlushes = 0;
        // What lastError reports, e.g. after the test pulled the device.
        std::string lostReason;
        // What deniedGroup reports.
        std::string deniedGroup;
    };

    // The state lives outside so the test can keep it after handing the
    // backend to the component.
    explicit MemoryBackend(Shared& shared) : state(shared) {}

    int open(const std::string& device, int, int) override
    {
        state.opened = false;
        state.device = device;
        if (state.openResult < 0)
            return state.openResult;
        state.opened = true;
        ++state.openCount;
        return state.openResult;
    }
    void close() override { state.opened = false; }
    bool isOpen() const override { return state.opened; }
    std::string lastError() const override { return state.lostReason; }
    std::string deniedGroup() const override { return state.deniedGroup; }
    int applySettings(const LineSettings& settings) override
    {
        if (state.applyResult >= 0)
            state.settings = settings;
        return state.applyResult;
    }
    int write(const uint8_t* data, std::size_t size) override
    {
        state.written.insert(state.written.end(), data, data + size);
        state.writes.emplace_back(data, data + size);
        return static_cast<int>(size);
    }
    int read(uint8_t* data, std::size_t maxSize) override
    {
        std::size_t n = 0;
        while (n < maxSize && !state.incoming.empty()) {
            data[n++] = state.incoming.front();
            state.incoming.pop_front();
        }
        return static_cast<int>(n);
    }
    void flush(Queue queue) override
    {
        if (queue == Queue::Receive) {
            state.incoming.clear();
            ++state.rxFlushes;
        } else {
            ++state.txFlushes;
        }
    }
    int bytesWaiting(Queue queue) const override
    {
        return queue == Queue::Receive ? static_cast<int>(state.incoming.size()) : 0;
    }
    unsigned takeEvents() override
    {
        unsigned events = state.pendingEvents;
        state.pendingEvents = 0;
        return events;
    }

    // The test plays the unit: bytes arrive and the component is told.
    void deliver(const std::string& bytes)
    {
        if (!state.opened)
            return;
        state.incoming.insert(state.incoming.end(), bytes.begin(), bytes.end());
        state.pendingEvents |= EV_RXCHAR;
        raiseNotify();
    }

private:
    Shared& state;
};

} // namespace serial
