#pragma once
// One direction of a serial line: bytes go out one after another, each taking
// ten bit-times (start, eight data, stop) at the rate it was sent with.
// Back-to-back bytes at one rate are timed from the start of their run, so
// rounding to whole microseconds does not add up over a long transfer.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace sim {

inline constexpr int64_t kBitsPerByte = 10;

// Microseconds from the start of a run to the end of its count-th byte.
constexpr int64_t runDurationUs(uint64_t count, uint32_t baud)
{
    return static_cast<int64_t>(count * kBitsPerByte * 1'000'000 / baud);
}

struct WireByte {
    uint8_t value = 0;
    uint32_t baud = 0;    // the rate it is sent at, which times it
    bool anyRate = false; // line noise: garbage at whatever rate the receiver uses
};

class Wire {
public:
    // Queues a byte sent at nowUs; it starts when the wire is free.
    void push(WireByte byte, int64_t nowUs);
    bool empty() const { return bytes.empty(); }
    std::size_t size() const { return bytes.size(); }
    // When the byte on the wire has fully arrived.
    std::optional<int64_t> nextArrivalUs() const;
    // Takes the arrived byte off; the next one starts right away.
    WireByte pop();
    // Keeps the byte already on the wire, drops those still waiting.
    void dropWaiting();
    // Drops everything, the byte on the wire included.
    void clear()
    {
        bytes.clear();
        hasRun = false;
    }

private:
    void startFront(int64_t startUs);

    std::deque<WireByte> bytes;
    bool hasRun = false;
    int64_t runStartUs = 0;
    uint32_t runBaud = 0;
    uint64_t runIndex = 0;
    int64_t frontEndUs = 0;
};

} // namespace sim
