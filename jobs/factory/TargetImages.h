#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Target data that the factory job sends to the unit, built into the program.
// Each image is a list of Intel HEX record lines (no line terminators), read
// by 0-based index; the last line is the end record.
namespace bootstrap {

// Unit-side upload loader, sent record by record to Loader 2.
const std::vector<std::string>& MemoBoot();
// Flash boot code that the factory job writes into the unit's flash.
const std::vector<std::string>& MemoFlshCode();
// Variant of the flash boot code, used in place of MemoFlshCode on request.
const std::vector<std::string>& MemoConvFlash();

// First-stage program for the C161 bootstrap loader: two hex texts, sent joined.
const std::array<std::string, 2>& Loader1Texts();
// Second-stage program: six hex texts; texts 1+2, 3+4 and 5+6 are sent as
// three pieces.
const std::array<std::string, 6>& Loader2Texts();
// The 172 bytes that the six Loader 2 texts spell.
std::vector<uint8_t> Loader2Bytes();

} // namespace bootstrap
