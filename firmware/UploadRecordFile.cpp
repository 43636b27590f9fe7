/*
 * Turns an image into an upload record file and reads such files back for checking. Writing skips
 * blocks that are all 0xFF. Each other block becomes one record: six upper-case hexadecimal
 * address digits, the raw block bytes, and a checksum byte. The file ends with four hexadecimal
 * digits of the 16-bit sum of every image byte, erased blocks included. Reading checks the file
 * length first and then each record. The bytes come back as a RecordSnapshot, which is also what
 * the writer returns.
 */
#include "firmware/UploadRecordFile.h"

#include <cctype>

#include "firmware/FileError.h"
#include "firmware/FileHandle.h"
#include "common/HexDigits.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <istream>
#include <memory>
#include <numeric>
#include <vector>

namespace firmware {

using common::hexDigitValue;
using common::quotedField;
using common::UpperHexDigits;

namespace {

// Lets an erased block add to the image sum without summing its bytes.
constexpr std::uint32_t ErasedBlockSum = 0xFF * ImageBlockSize;
constexpr std::size_t RecordsPerWrite = 480; // about 64 KiB

const std::array<std::uint8_t, ImageBlockSize> ErasedBlock = [] {
    std::array<std::uint8_t, ImageBlockSize> block{};
    block.fill(0xFF);
    return block;
}();

// Writes digits from right to left in upper case and keeps only the low 4*digits bits. For
// example, 0x180 with 6 digits gives "000180".
void putHex(std::uint8_t* target, std::uint32_t value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        target[i] = static_cast<std::uint8_t>(UpperHexDigits[value & 0x0F]);
        value >>= 4;
    }
}

} // namespace

bool IsRecordFileName(const std::string& path)
{
    // A path shorter than the four characters of the extension cannot match; ".tuf" alone matches.
    if (path.size() < 4)
        return false;
    std::string extension = path.substr(path.size() - 4);
    for (char& c : extension)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return extension == ".TUF";
}

std::uint8_t RecordChecksum(const std::uint8_t* record)
{
    // The sum covers the address digits and the block bytes but not the checksum byte itself. The
    // checksum is its low 8 bits.
    const unsigned sum = std::accumulate(record, record + RecordAddressSize + ImageBlockSize, 0u);
    return static_cast<std::uint8_t>(sum);
}

UploadRecordResult MakeUploadRecordFile(ImageFile& image, const std::string& recordFilePath)
{
    const std::span<const std::uint8_t> bytes = image.bytes();
    const auto blockCount = static_cast<std::size_t>(image.blockCount());
    UploadRecordResult result;
    std::uint32_t imageSum = 0; // at most 4,194,304 * 255: no overflow

    // The image and its records take their names together, once both are
    // whole: a failure leaves an earlier pair as it was.
    try {
        OutputFile recordFile(recordFilePath);
        // The whole file is kept for the upload; it goes to the disk in
        // pieces that are still in the cache, not as one 4 MiB buffer.
        std::vector<std::uint8_t> output;
        // Reserving the largest possible size up front keeps the pointers used for the pieces
        // already written valid.
        output.reserve(blockCount * RecordSize + TrailerSize);
        std::size_t written = 0;
        for (std::size_t block = 0; block < blockCount; ++block) {
            const std::uint8_t* data = bytes.data() + block * ImageBlockSize;
            // Erased blocks get no record, but their 0xFF bytes still count in the trailer sum.
            if (std::memcmp(data, ErasedBlock.data(), ImageBlockSize) == 0) {
                imageSum += ErasedBlockSum;
                continue;
            }
            imageSum += std::accumulate(data, data + ImageBlockSize, 0u);
            const std::size_t start = output.size();
            output.resize(start + RecordSize);
            std::uint8_t* record = output.data() + start;
            // The address is the block's byte offset: block 3 is written as 3 * ImageBlockSize in
            // six digits.
            putHex(record, static_cast<std::uint32_t>(block * ImageBlockSize), RecordAddressSize);
            std::memcpy(record + RecordAddressSize, data, ImageBlockSize);
            record[RecordSize - 1] = RecordChecksum(record);
            ++result.BlockTotal;
            // written marks how much of output has been handed to the file. A piece is flushed
            // each time exactly 480 new records have accumulated, and the rest goes out after the
            // trailer.
            if (output.size() - written == RecordsPerWrite * RecordSize) {
                recordFile.writeAll(output.data() + written, output.size() - written);
                written = output.size();
            }
        }
        std::array<std::uint8_t, TrailerSize> trailer;
        // Only the low 16 bits of the sum are kept, as four digits. A sum of 0x3FC0180, for
        // example, gives "0180".
        putHex(trailer.data(), imageSum & 0xFFFF, TrailerSize);
        output.insert(output.end(), trailer.begin(), trailer.end());
        // FileChecksumText is the same four characters that end the file.
        result.FileChecksumText.assign(trailer.begin(), trailer.end());
        recordFile.writeAll(output.data() + written, output.size() - written);
        // The snapshot is built from the bytes in memory, so the file is not read back.
        image.closeWith(recordFile);
        result.records = RecordSnapshot(recordFilePath, std::move(output));
    } catch (...) {
        // Any failure, including one inside closeWith, discards the image before the exception
        // propagates.
        image.discard();
        throw;
    }
    return result;
}

// The trailer is shorter than a record, so the integer division counts only whole records.
RecordSnapshot::RecordSnapshot(std::string path, std::vector<std::uint8_t> bytes)
    : path_(std::move(path)), bytes_(std::move(bytes)), blockTotal_(static_cast<int>(bytes_.size() / RecordSize))
{
}

std::span<const std::uint8_t, RecordSize> RecordSnapshot::record(int index) const
{
    // There is no bounds check: index must be below the record count.
    return std::span<const std::uint8_t, RecordSize>(bytes_.data() + static_cast<std::size_t>(index) * RecordSize,
                                                     RecordSize);
}

std::string RecordSnapshot::trailer() const
{
    // An empty string means there is no trailer to return.
    if (bytes_.size() < TrailerSize)
        return {};
    return std::string(bytes_.end() - TrailerSize, bytes_.end());
}

std::string ReadTrailer(std::istream& recordFile, const std::string& fileName)
{
    // Reads from the stream's current position, so the caller must first place the stream at the
    // trailer.
    std::string trailer(TrailerSize, '\0');
    recordFile.read(trailer.data(), static_cast<std::streamsize>(TrailerSize));
    if (recordFile.gcount() != static_cast<std::streamsize>(TrailerSize))
        throw FileError("read", fileName, "the file ends before its 4-character checksum trailer");
    return trailer;
}

std::string ReadTrailer(const std::string& recordFilePath, int blockTotal)
{
    FileHandle recordFile = FileHandle::openForReading(recordFilePath);
    std::string trailer(TrailerSize, '\0');
    // The trailer follows the records: with blockTotal 3 and 135-byte records, it starts at byte
    // 405.
    const std::uint64_t offset = static_cast<std::uint64_t>(blockTotal) * RecordSize;
    if (recordFile.readAt(trailer.data(), TrailerSize, offset) != TrailerSize)
        throw FileError("read", recordFilePath, "the file ends before its 4-character checksum trailer");
    recordFile.close();
    return trailer;
}

namespace {

int recordCount(const FileHandle& recordFile)
{
    const std::string& path = recordFile.path();
    const std::uint64_t length = recordFile.size();
    // For example, a length of 274 is 2 * 135 + 4 and passes, while a length of 4 gives zero
    // records and also passes.
    if (length < TrailerSize || (length - TrailerSize) % RecordSize != 0)
        throw FileError("use", path,
                        "its length of " + std::to_string(length) +
                            " bytes is not 135 * N + 4 (N upload records of 135 bytes and a 4-byte trailer)");
    // Dividing the whole length works because the 4-byte remainder is smaller than a record.
    const std::uint64_t records = length / RecordSize;
    if (records > static_cast<std::uint64_t>(SoftwareBlockCount))
        throw FileError("use", path,
                        "its length of " + std::to_string(length) + " bytes gives " + std::to_string(records) +
                            " upload records, more than the " + std::to_string(SoftwareBlockCount) +
                            " blocks of an image");
    return static_cast<int>(records);
}

std::string twoDigits(unsigned value)
{
    // Formats the low byte as "0x" and two upper-case digits, so 171 becomes "0xAB".
    return {'0', 'x', UpperHexDigits[(value >> 4) & 0x0F], UpperHexDigits[value & 0x0F]};
}

// The fault of one record, or empty for a good record.
std::string recordFault(const std::uint8_t* record)
{
    std::uint32_t address = 0;
    for (std::size_t i = 0; i < RecordAddressSize; ++i) {
        const char c = static_cast<char>(record[i]);
        // Lower-case digits are refused even though hexDigitValue could read them.
        const bool upperDigit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (!upperDigit)
            return "has an address that is not six upper-case hexadecimal digits (" +
                   quotedField(std::string_view(reinterpret_cast<const char*>(record), RecordAddressSize)) + ")";
        // The six digits build a 24-bit address as they are checked.
        address = (address << 4) | static_cast<std::uint32_t>(hexDigitValue(c));
    }
    const std::string addressText(reinterpret_cast<const char*>(record), RecordAddressSize);
    // The checks run in order: digits, alignment, range, checksum. Only the first fault found is
    // reported.
    if (address % ImageBlockSize != 0)
        return "has an address that is not a multiple of 128 (0x" + addressText + ")";
    if (address >= MaxImageSize)
        return "has an address beyond the 4 MiB image (0x" + addressText + ")";
    const std::uint8_t expected = RecordChecksum(record);
    if (record[RecordSize - 1] != expected)
        return "has a bad checksum byte (" + twoDigits(record[RecordSize - 1]) + ", expected " + twoDigits(expected) +
               ")";
    return {};
}

} // namespace

int CheckRecordFileLength(const std::string& recordFilePath)
{
    // Checks only the length; the record contents are not read.
    const FileHandle recordFile = FileHandle::openForReading(recordFilePath);
    return recordCount(recordFile);
}

int CheckRecordFile(const std::string& recordFilePath)
{
    // Does the full read and record check and keeps only the count.
    return ReadRecordFile(recordFilePath).blockTotal();
}

RecordSnapshot ReadRecordFile(const std::string& recordFilePath)
{
    FileHandle recordFile = FileHandle::openForReading(recordFilePath);
    const int records = recordCount(recordFile);
    // The length derived from the record count equals the file size that recordCount just
    // accepted, so a short read means the file shrank in between.
    const std::size_t length = static_cast<std::size_t>(records) * RecordSize + TrailerSize;
    std::vector<std::uint8_t> bytes(length);
    if (recordFile.readAt(bytes.data(), length, 0) != length)
        throw FileError("read", recordFilePath, "the file became shorter while it was read");
    recordFile.close();
    for (int i = 0; i < records; ++i) {
        const std::string fault = recordFault(bytes.data() + static_cast<std::size_t>(i) * RecordSize);
        if (!fault.empty())
            throw FileError("use", recordFilePath, "record " + std::to_string(i + 1) + " " + fault);
    }
    return RecordSnapshot(recordFilePath, std::move(bytes));
}

} // namespace firmware
