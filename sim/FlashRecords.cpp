/*
 * Checks and applies upload records, each 135 bytes long and starting with six hex digits that
 * give the address for its 128 data bytes. writeRecords() skips any record whose address cannot be
 * read.
 */
#include "sim/FlashRecords.h"

#include <cctype>

namespace sim {

namespace {

constexpr std::size_t kRecordSize = 135;
constexpr std::size_t kAddressDigits = 6;
constexpr std::size_t kDataSize = 128;
constexpr std::size_t kTrailerSize = 4;

bool recordAddress(std::span<const uint8_t> record, std::size_t& address)
{
    address = 0;
    for (std::size_t i = 0; i < kAddressDigits; ++i) {
        const int c = record[i];
        if (!std::isxdigit(c))
            return false;
        // Digits are read most significant first, so "0001A0" gives 0x1A0, that is 416.
        address = address * 16 + static_cast<std::size_t>(std::isdigit(c) ? c - '0' : std::toupper(c) - 'A' + 10);
    }
    return true;
}

} // namespace

std::string recordsFault(std::span<const uint8_t> bytes, std::size_t memorySize)
{
    // A remainder of exactly 4 bytes is taken as the trailer and never inspected. For example, 274
    // bytes are two records plus a trailer. An empty buffer passes.
    const std::size_t rest = bytes.size() % kRecordSize;
    if (rest != 0 && rest != kTrailerSize)
        return "its length " + std::to_string(bytes.size()) + " is not a whole number of 135-byte records";
    for (std::size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
        std::size_t address = 0;
        const std::string number = std::to_string(at / kRecordSize + 1);
        if (!recordAddress(bytes.subspan(at, kRecordSize), address))
            return "record " + number + " does not start with six hexadecimal address digits";
        // The last data byte must fit. With memorySize 0x10000 the highest accepted address is
        // 0xFF80.
        if (address + kDataSize > memorySize)
            return "record " + number + " lies beyond the end of the memory";
    }
    return {};
}

void writeRecords(FlashMemory& memory, std::span<const uint8_t> bytes)
{
    for (std::size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
        std::size_t address = 0;
        if (recordAddress(bytes.subspan(at, kRecordSize), address))
            memory.write(address, bytes.subspan(at + kAddressDigits, kDataSize));
    }
}

} // namespace sim
