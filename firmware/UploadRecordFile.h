#pragma once
// The upload record file (.TUF): one 135-byte record for every block of the
// image that is not all 0xFF, then a 4-character trailer holding the sum of
// all the image's bytes modulo 65536.

#include "firmware/ImageFile.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

namespace firmware {

// Record layout: 6 upper-case hex digits of block number * 128, the block's
// 128 bytes, and the sum of those 134 bytes modulo 256.
inline constexpr std::size_t RecordAddressSize = common::RecordAddressSize;
inline constexpr std::size_t RecordSize = common::RecordSize;
inline constexpr std::size_t TrailerSize = 4;

// An upload record file as read once, whole, before its upload: the records
// sent, the trailer compared with the unit's checksum and the checksum logged
// all come from here, whatever happens to the file on disk meanwhile.
class RecordSnapshot {
public:
    RecordSnapshot() = default; // no file
    RecordSnapshot(std::string path, std::vector<std::uint8_t> bytes);

    const std::string& path() const { return path_; }
    int blockTotal() const { return blockTotal_; }
    // Record index (from 0), which must be below blockTotal().
    std::span<const std::uint8_t, RecordSize> record(int index) const;
    // The trailer's 4 characters; empty for no file.
    std::string trailer() const;

private:
    std::string path_;
    std::vector<std::uint8_t> bytes_;
    int blockTotal_ = 0;
};

struct UploadRecordResult {
    int BlockTotal = 0;           // records written
    std::string FileChecksumText; // the trailer's 4 characters
    RecordSnapshot records;       // the file as written
};

// The sum of record bytes 0 to 133 modulo 256.
std::uint8_t RecordChecksum(const std::uint8_t* record);

// Writes the records and trailer of the image to recordFilePath and closes
// the image: the image file and the record file replace earlier ones
// together, once both are whole (ImageFile::closeWith). On failure neither
// name changes and no temporary file is left; a FileError names the file and
// the reason.
UploadRecordResult MakeUploadRecordFile(ImageFile& image, const std::string& recordFilePath);

// The 4 characters at the stream's position, which the caller has put just
// after the last record. fileName goes into the FileError of a short file.
std::string ReadTrailer(std::istream& recordFile, const std::string& fileName);
// The 4 characters after record number blockTotal of the file.
std::string ReadTrailer(const std::string& recordFilePath, int blockTotal);

// The name is an upload record file's (.TUF, in any case): it goes to a
// unit as it is, without a conversion.
bool IsRecordFileName(const std::string& path);

// For a .TUF file the user chose: the number of records it holds. A length
// that is not 135 * N + 4, or more records than an image can give, is
// refused with a FileError naming the file and its length; a file that is
// missing or not a regular file as CheckInputFile refuses it.
int CheckRecordFileLength(const std::string& recordFilePath);

// CheckRecordFileLength, then every record, before any of them reaches a
// unit: six upper-case hexadecimal address digits, an address that is a
// multiple of 128 within the 4 MiB image, and the record's checksum byte. A
// bad record is refused with FileError("use", ...) naming its number (from 1)
// and the fault. Returns the number of records.
int CheckRecordFile(const std::string& recordFilePath);

// The file read whole, with CheckRecordFile's checks.
RecordSnapshot ReadRecordFile(const std::string& recordFilePath);

} // namespace firmware
