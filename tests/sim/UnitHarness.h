#pragma once
// Drives a simulated unit directly, byte by byte, in virtual time: each byte
// the test sends arrives ten bit-times after the previous one at the
// sender's rate, and what the unit sends is collected with its rate.

#include "sim/SimulatedUnit.h"
#include "sim/Wire.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace simtest {

inline constexpr uint32_t k9600 = 9600;
inline constexpr uint32_t k19200 = 19200;
inline constexpr uint32_t k38400 = 38400;
inline constexpr uint32_t k57600 = 57600;

// Bytes given by value, for texts with zero bytes in them.
inline std::string bytes(std::initializer_list<int> values)
{
    std::string text;
    for (int v : values)
        text.push_back(static_cast<char>(v));
    return text;
}

inline std::string hexAddress(uint32_t address)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text(6, '0');
    for (int i = 5; i >= 0; --i, address >>= 4)
        text[static_cast<std::size_t>(i)] = digits[address & 0xF];
    return text;
}

// An upload record with the given address text and 128 data bytes, and the
// checksum the PC computes for it.
inline std::string recordWithText(const std::string& addressText, const std::string& data)
{
    std::string record = addressText + data;
    unsigned sum = 0;
    for (char c : record)
        sum += static_cast<uint8_t>(c);
    record.push_back(static_cast<char>(sum & 0xFF));
    return record;
}

// 128 data bytes counting up from first.
inline std::string blockData(uint8_t first)
{
    std::string data;
    for (int i = 0; i < 128; ++i)
        data.push_back(static_cast<char>(first + i));
    return data;
}

inline std::string record(uint32_t address, uint8_t first)
{
    return recordWithText(hexAddress(address), blockData(first));
}

class UnitHarness {
public:
    explicit UnitHarness(sim::UnitConfig config) : unit(std::move(config)) {}

    void send(std::string_view text, uint32_t baud)
    {
        // Back to back from now, timed as one run like on a real line.
        const int64_t runStart = now;
        for (std::size_t i = 0; i < text.size(); ++i) {
            now = runStart + sim::runDurationUs(i + 1, baud);
            unit.receive(static_cast<uint8_t>(text[i]), baud, now);
            collect();
        }
    }

    void wait(int64_t us)
    {
        const int64_t target = now + us;
        while (const std::optional<int64_t> next = unit.nextEventUs()) {
            if (*next > target)
                break;
            unit.advanceTo(*next);
            collect();
        }
        unit.advanceTo(target);
        collect();
        now = target;
    }

    void powerCycle()
    {
        unit.powerCycle(now);
        collect();
    }

    // What the unit has sent since the last call, noise left out, and the
    // rates it went out at.
    struct Taken {
        std::string text;
        std::vector<uint32_t> rates;
        std::size_t noise = 0;
    };
    Taken take()
    {
        Taken taken;
        for (const sim::TxByte& byte : output) {
            if (byte.baud == 0) {
                ++taken.noise;
                continue;
            }
            taken.text.push_back(static_cast<char>(byte.value));
            taken.rates.push_back(byte.baud);
        }
        output.clear();
        return taken;
    }

    sim::SimulatedUnit unit;
    int64_t now = 0;

private:
    void collect()
    {
        for (const sim::TxByte& byte : unit.takeOutput())
            output.push_back(byte);
    }

    std::vector<sim::TxByte> output;
};

} // namespace simtest
