#pragma once
// The binary image of the unit's flash memory: blocks of 128 bytes, 0xFF
// where no firmware lies. The image is held in memory, and its file is
// written in one go when it is saved: a 4 MiB conversion takes a few system
// calls, not one per record.
// The file is written under a temporary name and takes its own name only
// when closed, whole.

#include "common/RecordLayout.h"
#include "firmware/FileHandle.h"
#include "firmware/ImageBytes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace firmware {

inline constexpr std::size_t ImageBlockSize = common::RecordDataSize;
inline constexpr int SoftwareBlockCount = 32768; // 4,194,304 bytes
inline constexpr int FactoryBlockCount = 512;    // 65,536 bytes
inline constexpr std::size_t MaxImageSize = SoftwareBlockCount * ImageBlockSize;

class ImageFile {
public:
    ImageFile() = default; // no image yet

    const std::string& fileName() const { return fileName_; }
    int blockCount() const { return blockCount_; }
    std::span<const std::uint8_t> bytes() const { return {bytes_.data(), bytes_.size()}; }

    // Bytes that would fall beyond the end of the image are dropped: the
    // image never grows. Returns how many bytes were stored.
    std::size_t write(std::uint32_t offset, std::span<const std::uint8_t> data);

    // Writes what changed since the last save to the temporary file; an
    // image read from the user's file is never written back.
    void save();
    // Saves, and puts the file under its name in place of an earlier one. On
    // failure the temporary file is removed and the name left as it was.
    void close();
    // Saves, and puts the image and partner, written whole, under their
    // names together (CommitTogether): on failure neither takes its name and
    // both temporary files are gone. An image read from the user's file has
    // nothing to put in place: partner alone is committed.
    void closeWith(OutputFile& partner);
    // Removes the temporary file of an image not yet closed. A closed image's
    // file stays: it is the finished result of its conversion.
    void discard() noexcept;

private:
    friend ImageFile CreateImageFile(const std::string& path, int blockCount);
    friend ImageFile OpenImageFile(const std::string& path);

    std::string fileName_;
    int blockCount_ = 0;
    ImageBytes bytes_;
    OutputFile file_;              // open only for an image this program created, until closed
    std::size_t changedBegin_ = 0; // changed range still to be saved
    std::size_t changedEnd_ = 0;
};

// Starts an image of blockCount blocks of 0xFF bytes (SoftwareBlockCount or
// FactoryBlockCount) in a temporary file beside path, as OutputFile does; an
// existing file at path stays until close().
ImageFile CreateImageFile(const std::string& path, int blockCount);

// Reads a chosen .BIN file as a software-upload image: its bytes from offset
// 0, the rest up to 4 MiB 0xFF. A file longer than 4 MiB is refused. The file
// itself is only read.
ImageFile OpenImageFile(const std::string& path);

} // namespace firmware
