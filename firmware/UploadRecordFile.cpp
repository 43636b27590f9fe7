#include "firmware/UploadRecordFile.h"

#include "firmware/FileError.h"
#include "firmware/FileHandle.h"
#include "firmware/HexDigits.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <istream>
#include <numeric>
#include <sys/stat.h>
#include <vector>

namespace firmware {

namespace {

constexpr std::uint32_t ErasedBlockSum = 0xFF * ImageBlockSize;

const std::array<std::uint8_t, ImageBlockSize> ErasedBlock = [] {
    std::array<std::uint8_t, ImageBlockSize> block{};
    block.fill(0xFF);
    return block;
}();

void putHex(std::uint8_t* target, std::uint32_t value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        target[i] = static_cast<std::uint8_t>(UpperHexDigits[value & 0x0F]);
        value >>= 4;
    }
}

} // namespace

std::uint8_t RecordChecksum(const std::uint8_t* record)
{
    const unsigned sum = std::accumulate(record, record + RecordAddressSize + ImageBlockSize, 0u);
    return static_cast<std::uint8_t>(sum);
}

UploadRecordResult MakeUploadRecordFile(ImageFile& image, const std::string& recordFilePath)
{
    const std::span<const std::uint8_t> bytes = image.bytes();
    const auto blockCount = static_cast<std::size_t>(image.blockCount());
    UploadRecordResult result;
    std::vector<std::uint8_t> output;
    std::uint32_t imageSum = 0; // at most 4,194,304 * 255: no overflow

    for (std::size_t block = 0; block < blockCount; ++block) {
        const std::uint8_t* data = bytes.data() + block * ImageBlockSize;
        if (std::memcmp(data, ErasedBlock.data(), ImageBlockSize) == 0) {
            imageSum += ErasedBlockSum;
            continue;
        }
        imageSum += std::accumulate(data, data + ImageBlockSize, 0u);
        const std::size_t start = output.size();
        output.resize(start + RecordSize);
        std::uint8_t* record = output.data() + start;
        putHex(record, static_cast<std::uint32_t>(block * ImageBlockSize), RecordAddressSize);
        std::memcpy(record + RecordAddressSize, data, ImageBlockSize);
        record[RecordSize - 1] = RecordChecksum(record);
        ++result.BlockTotal;
    }
    std::array<std::uint8_t, TrailerSize> trailer;
    putHex(trailer.data(), imageSum & 0xFFFF, TrailerSize);
    output.insert(output.end(), trailer.begin(), trailer.end());
    result.FileChecksumText.assign(trailer.begin(), trailer.end());

    image.close();
    FileHandle recordFile = FileHandle::create(recordFilePath);
    try {
        recordFile.writeAll(output.data(), output.size());
        recordFile.close();
    } catch (...) {
        recordFile.removeCreated();
        throw;
    }
    return result;
}

std::string ReadTrailer(std::istream& recordFile, const std::string& fileName)
{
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
    const std::uint64_t offset = static_cast<std::uint64_t>(blockTotal) * RecordSize;
    if (recordFile.readAt(trailer.data(), TrailerSize, offset) != TrailerSize)
        throw FileError("read", recordFilePath, "the file ends before its 4-character checksum trailer");
    recordFile.close();
    return trailer;
}

int CheckRecordFileLength(const std::string& recordFilePath)
{
    struct stat info {};
    if (::stat(recordFilePath.c_str(), &info) != 0)
        throw FileError::fromErrno("open", recordFilePath, errno);
    if (!S_ISREG(info.st_mode))
        throw FileError("use", recordFilePath, "it is not a regular file");
    const auto length = static_cast<std::uint64_t>(info.st_size);
    if (length < TrailerSize || (length - TrailerSize) % RecordSize != 0)
        throw FileError("use", recordFilePath,
                        "its length of " + std::to_string(length)
                            + " bytes is not 135 * N + 4 (N upload records of 135 bytes and a 4-byte trailer)");
    const std::uint64_t records = length / RecordSize;
    if (records > static_cast<std::uint64_t>(SoftwareBlockCount))
        throw FileError("use", recordFilePath,
                        "its length of " + std::to_string(length) + " bytes gives " + std::to_string(records)
                            + " upload records, more than the " + std::to_string(SoftwareBlockCount)
                            + " blocks of an image");
    return static_cast<int>(records);
}

} // namespace firmware
