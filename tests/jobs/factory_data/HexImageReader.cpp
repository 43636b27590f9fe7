/*
 * Parses Intel HEX lines into records and loads them into a map from absolute address to byte. It
 * then derives three views of that map: contiguous address ranges, the bytes of each range as a
 * string, and the factory upload's list of 128-byte blocks with a 16-bit sum. loadImage passes
 * each line through parseRecord and keeps a running base address that extended-address records
 * set. rangesOf and contiguousRuns rely on the map's ascending key order. factoryUploadRecords
 * writes the map into a 65,536-byte image that starts filled with 0xFF.
 */
#include "HexImageReader.h"

#include <cstdio>
#include <stdexcept>

namespace hextest {
namespace {

// Only upper-case hex digits count; lower-case or any other character gives -1, and parseRecord
// then rejects the line.
int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<HexRecord> parseRecord(const std::string& line)
{
    // The shortest record is ':' plus five bytes (count, two address bytes, type, checksum), which
    // is 11 characters; an even length would leave half a byte.
    if (line.size() < 11 || line.front() != ':' || line.size() % 2 != 1)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 1; i < line.size(); i += 2) {
        const int high = digitValue(line[i]);
        const int low = digitValue(line[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    // The first byte is the data count, and the line must hold exactly that many data bytes plus
    // five; for example, a 16-byte data record has 21 bytes, or 43 characters with the colon.
    if (bytes.size() != bytes[0] + 5u)
        return std::nullopt;
    HexRecord record;
    // The 16-bit address is stored big-endian in bytes 1 and 2.
    record.address = bytes[1] * 256u + bytes[2];
    record.type = bytes[3];
    // The data are the bytes between the type byte and the trailing checksum.
    record.data.assign(bytes.begin() + 4, bytes.end() - 1);
    record.checksum = bytes.back();
    unsigned sum = 0;
    for (std::uint8_t b : bytes)
        sum += b;
    // A record passes when all its bytes, checksum included, sum to 0 modulo 256; a failing record
    // is still returned, only flagged.
    record.checksumOk = sum % 256 == 0;
    return record;
}

unsigned upperValue(const HexRecord& record)
{
    // Reads two data bytes big-endian; any other length yields 0x10000, a value no two-byte field
    // can hold.
    return record.data.size() == 2 ? record.data[0] * 256u + record.data[1] : 0x10000u;
}

LoadedImage loadImage(const std::vector<std::string>& lines)
{
    LoadedImage image;
    std::uint32_t base = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto record = parseRecord(lines[i]);
        if (!record) {
            image.errors.push_back("line " + std::to_string(i + 1) + " unreadable");
            continue;
        }
        // A type 02 record sets the base to its value times 16, and a type 04 record sets it to
        // its value times 65,536; for example, value 0x0008 in a type 04 record gives base
        // 0x80000. All other non-data types leave the base unchanged.
        if (record->type == 0x02)
            base = upperValue(*record) << 4;
        else if (record->type == 0x04)
            base = upperValue(*record) << 16;
        else if (record->type == 0x00) {
            for (std::size_t k = 0; k < record->data.size(); ++k) {
                // The address is the base plus the record offset plus the index, with no wrap
                // inside the 64 KiB segment.
                const auto address = static_cast<std::uint32_t>(base + record->address + k);
                // emplace keeps the first byte seen at an address; each later byte at a taken
                // address adds one error.
                if (!image.bytes.emplace(address, record->data[k]).second)
                    image.errors.push_back("line " + std::to_string(i + 1) + " overlaps earlier data");
            }
        }
    }
    return image;
}

std::vector<Range> rangesOf(const ByteMap& bytes)
{
    std::vector<Range> ranges;
    for (const auto& [address, value] : bytes) {
        // A byte extends the last range only when its address is exactly one past that range's
        // end; for example, addresses 0x10, 0x11 and 0x13 give the ranges 0x10-0x11 and 0x13-0x13.
        if (!ranges.empty() && ranges.back().last + 1 == address)
            ranges.back().last = address;
        else
            ranges.push_back({address, address});
    }
    return ranges;
}

std::vector<std::string> contiguousRuns(const ByteMap& bytes)
{
    std::vector<std::string> runs;
    for (const Range& range : rangesOf(bytes)) {
        std::string run;
        // The bytes are kept as chars, so zero bytes stay inside the run for the zero-terminated
        // searches.
        for (std::uint32_t a = range.first; a <= range.last; ++a)
            run += static_cast<char>(bytes.at(a));
        runs.push_back(run);
    }
    return runs;
}

UploadRecords factoryUploadRecords(const ByteMap& bytes)
{
    // Unloaded addresses read as 0xFF, and any address of 65,536 or more throws instead of being
    // dropped.
    std::vector<std::uint8_t> image(65536, 0xFF);
    for (const auto& [address, value] : bytes) {
        if (address >= image.size())
            throw std::out_of_range("data beyond the factory image");
        image[address] = value;
    }
    UploadRecords out;
    std::uint32_t sum = 0;
    // 512 blocks of 128 bytes cover the whole image; the sum takes every byte, including the blank
    // 0xFF ones.
    for (std::size_t block = 0; block < 512; ++block) {
        bool blank = true;
        for (std::size_t i = block * 128; i < (block + 1) * 128; ++i) {
            sum += image[i];
            // A block whose loaded bytes are all 0xFF counts as blank too, so it is not listed.
            blank = blank && image[i] == 0xFF;
        }
        if (!blank) {
            char text[8];
            // The block's start address as six upper-case hex digits; for example, block 261
            // starts at 261 × 128 = 0x8280 and gives "008280".
            std::snprintf(text, sizeof text, "%06zX", block * 128);
            out.addressTexts.push_back(text);
        }
    }
    char trailer[8];
    // Only the low 16 bits of the sum are kept, as four upper-case hex digits.
    std::snprintf(trailer, sizeof trailer, "%04X", static_cast<unsigned>(sum % 65536));
    out.trailer = trailer;
    return out;
}

} // namespace hextest
