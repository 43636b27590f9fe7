/*
 * Keeps the flash bytes and a running sum in step, so checksum() never rescans the array.
 */
#include "sim/FlashMemory.h"

#include <algorithm>
#include <stdexcept>

namespace sim {

FlashMemory::FlashMemory(std::size_t size) : bytes(size, 0xFF), sum(uint64_t{0xFF} * size) {}

void FlashMemory::erase()
{
    std::fill(bytes.begin(), bytes.end(), uint8_t{0xFF});
    sum = uint64_t{0xFF} * bytes.size();
}

void FlashMemory::write(std::size_t address, std::span<const uint8_t> data)
{
    // Written so that address plus size cannot overflow. A write past the end throws before any
    // byte changes.
    if (address > bytes.size() || data.size() > bytes.size() - address)
        throw std::out_of_range("flash write beyond the end of the memory");
    for (std::size_t i = 0; i < data.size(); ++i) {
        uint8_t& cell = bytes[address + i];
        sum = sum - cell + data[i];
        cell = data[i];
    }
}

} // namespace sim
