#pragma once
// The 135-byte upload record, which the upload record file writes and the
// capture file dumps: six address digits, a block of data, a checksum byte.

#include <cstddef>

namespace common {

inline constexpr std::size_t RecordAddressSize = 6; // upper-case hex digits of the image offset
inline constexpr std::size_t RecordDataSize = 128;  // one block of the image
inline constexpr std::size_t RecordChecksumAt = RecordAddressSize + RecordDataSize; // 134
inline constexpr std::size_t RecordSize = RecordChecksumAt + 1;                     // 135

} // namespace common
