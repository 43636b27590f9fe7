#pragma once
// The unit's flash: a byte array that keeps the sum of its bytes up to date,
// so the memory checksum costs nothing however often it is asked for.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sim {

class FlashMemory {
public:
    explicit FlashMemory(std::size_t size);

    std::size_t size() const { return bytes.size(); }
    uint8_t at(std::size_t address) const { return bytes.at(address); }
    std::span<const uint8_t> contents() const { return bytes; }

    void erase();
    // Writes data at address; the caller has checked that it fits.
    void write(std::size_t address, std::span<const uint8_t> data);

    // Sum of every byte modulo 65536.
    uint16_t checksum() const { return static_cast<uint16_t>(sum & 0xFFFF); }

private:
    std::vector<uint8_t> bytes;
    uint64_t sum = 0;
};

} // namespace sim
