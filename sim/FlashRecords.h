#pragma once
// Upload records (as a .TUF file holds them) put straight into a flash, for
// a unit that was flashed before the simulation starts.

#include "sim/FlashMemory.h"

#include <cstdint>
#include <span>
#include <string>

namespace sim {

// Empty when bytes are whole 135-byte records, each with six hexadecimal
// address digits that place it within a memory of memorySize, optionally
// followed by the 4-character trailer; otherwise what is wrong with them.
std::string recordsFault(std::span<const uint8_t> bytes, std::size_t memorySize);

// Writes every record's 128 data bytes at its address; bytes have passed
// recordsFault.
void writeRecords(FlashMemory& memory, std::span<const uint8_t> bytes);

} // namespace sim
