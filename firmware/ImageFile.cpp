/*
 * Holds an image in memory with one changed byte range, which save writes to the temporary
 * OutputFile in one positioned write. CreateImageFile marks the whole image changed, so the first
 * save writes it all. OpenImageFile fills a full-size image from the user's file with no output
 * file, so save does nothing for it. close and closeWith save before committing.
 */
#include "firmware/ImageFile.h"

#include "firmware/FileError.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace firmware {

std::size_t ImageFile::write(std::uint32_t offset, std::span<const std::uint8_t> data)
{
    // An offset past the end stores nothing; checking it first keeps bytes_.size() - offset from
    // wrapping.
    if (offset >= bytes_.size())
        return 0;
    const std::size_t count = std::min(data.size(), bytes_.size() - offset);
    if (count == 0)
        return 0;
    std::memcpy(bytes_.data() + offset, data.data(), count);
    // An empty range starts fresh; otherwise the range widens to cover both, so [100,228) plus 16
    // bytes written at 0 gives [0,228).
    if (changedBegin_ == changedEnd_) {
        changedBegin_ = offset;
        changedEnd_ = offset + count;
    } else {
        changedBegin_ = std::min<std::size_t>(changedBegin_, offset);
        changedEnd_ = std::max(changedEnd_, offset + count);
    }
    return count;
}

void ImageFile::save()
{
    if (!file_.isOpen() || changedBegin_ == changedEnd_)
        return;
    try {
        file_.writeAt(bytes_.data() + changedBegin_, changedEnd_ - changedBegin_, changedBegin_);
    } catch (...) {
        // A failed write removes the temporary file, so no half-written image is left behind.
        discard();
        throw;
    }
    changedBegin_ = changedEnd_ = 0;
}

void ImageFile::close()
{
    save();
    file_.commit(); // removes the temporary file itself on failure
}

void ImageFile::closeWith(OutputFile& partner)
{
    try {
        save();
    } catch (...) {
        // The partner is discarded too, since the pair is committed together or not at all.
        partner.discard();
        throw;
    }
    CommitTogether(file_, partner);
}

void ImageFile::discard() noexcept
{
    file_.discard();
    changedBegin_ = changedEnd_ = 0;
}

ImageFile CreateImageFile(const std::string& path, int blockCount)
{
    if (blockCount <= 0 || blockCount > SoftwareBlockCount)
        throw std::invalid_argument("image block count out of range: " + std::to_string(blockCount));
    ImageFile image;
    image.fileName_ = path;
    image.blockCount_ = blockCount;
    image.bytes_ = ImageBytes(static_cast<std::size_t>(blockCount) * ImageBlockSize);
    image.file_ = OutputFile(path);
    // The whole image goes to the file in one write when it is saved.
    image.changedBegin_ = 0;
    image.changedEnd_ = image.bytes_.size();
    return image;
}

ImageFile OpenImageFile(const std::string& path)
{
    FileHandle input = FileHandle::openForReading(path);
    const std::uint64_t length = input.size();
    if (length > MaxImageSize)
        throw FileError("use", path,
                        "the file is too large (" + std::to_string(length) + " bytes; an image holds at most " +
                            std::to_string(MaxImageSize) + ")");
    ImageFile image;
    image.fileName_ = path;
    image.blockCount_ = SoftwareBlockCount;
    // Always the full 4 MiB software image, whatever the file's length; bytes past the file's end
    // stay 0xFF.
    image.bytes_ = ImageBytes(MaxImageSize);
    // Read until the end even if the file grew since its size was taken, but
    // never past the image: one byte more proves it too large.
    std::vector<std::uint8_t> spare(1);
    std::size_t filled = 0;
    for (;;) {
        // Once the image is full, one more byte is read into spare; getting any byte proves the
        // file too large.
        const bool full = filled == MaxImageSize;
        std::uint8_t* target = full ? spare.data() : image.bytes_.data() + filled;
        const std::size_t got = input.read(target, full ? 1 : MaxImageSize - filled);
        if (got == 0)
            break;
        if (full)
            throw FileError("use", path,
                            "the file is too large (more than " + std::to_string(MaxImageSize) +
                                " bytes, the most an image holds)");
        filled += got;
    }
    input.close();
    return image;
}

} // namespace firmware
