#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Independent reader for checking the built-in images: standard Intel HEX
// address rules, a byte map by absolute address, and the factory job's
// 512-block upload record view.
namespace hextest {

struct HexRecord {
    unsigned type = 0;
    unsigned address = 0;
    std::vector<std::uint8_t> data;
    std::uint8_t checksum = 0;
    bool checksumOk = false;
};

// Null when the line is not ':' followed by upper-case hex digits whose byte
// count matches the line length.
std::optional<HexRecord> parseRecord(const std::string& line);

// Extended address record value (types 02 and 04).
unsigned upperValue(const HexRecord& record);

using ByteMap = std::map<std::uint32_t, std::uint8_t>;

struct LoadedImage {
    ByteMap bytes;
    std::vector<std::string> errors; // unreadable lines, overlapping data
};

LoadedImage loadImage(const std::vector<std::string>& lines);

struct Range {
    std::uint32_t first;
    std::uint32_t last; // inclusive
    bool operator==(const Range&) const = default;
};

// A failed comparison of ranges shows addresses, not raw bytes.
inline void PrintTo(const Range& range, std::ostream* os)
{
    *os << std::hex << std::uppercase << "0x" << range.first << "-0x" << range.last << std::dec << std::nouppercase;
}

std::vector<Range> rangesOf(const ByteMap& bytes);

// Bytes of each contiguous range, for text searches.
std::vector<std::string> contiguousRuns(const ByteMap& bytes);

struct UploadRecords {
    std::vector<std::string> addressTexts; // one per block that is not all 0xFF
    std::string trailer;                   // image sum modulo 65536, 4 hex digits
};

// The flash data written into a 65,536-byte image of 0xFF and cut into
// 128-byte blocks.
UploadRecords factoryUploadRecords(const ByteMap& bytes);

} // namespace hextest
