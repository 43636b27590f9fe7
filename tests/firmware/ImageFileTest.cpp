/*
 * Checks the image that conversions write into. CreateImageFile makes an erased image of
 * blockCount 128-byte blocks in memory; it changes nothing on disk until it is saved or closed.
 * OpenImageFile reads a chosen .BIN file into a 4 MiB software-upload image and never writes that
 * file. Writes past the image's end are clipped, a moved-from image holds nothing, and discard
 * deletes only a created image that has not yet been closed. MakeUploadRecordFile turns an image
 * into a record file of 135 bytes per used block plus 4, and every file error must name the path
 * and the system's reason.
 */
#include "TestFiles.h"

#include "firmware/FileError.h"
#include "firmware/ImageFile.h"
#include "firmware/IntelHexReader.h"
#include "firmware/UploadRecordFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace firmware::test {
namespace {

// True when every byte in [first, last) is 0xFF, the erased value; an empty range counts as
// erased, so a file that fills the whole image still passes.
bool allErased(const std::uint8_t* first, const std::uint8_t* last)
{
    return std::all_of(first, last, [](std::uint8_t b) { return b == 0xFF; });
}

class ImageFileTest : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(ImageFileTest, CreatedImageIsErasedOnDiskAndInMemory)
{
    // Each block is 128 bytes, so the factory image is 65536 bytes and the software image is
    // MaxImageSize.
    for (int blockCount : {FactoryBlockCount, SoftwareBlockCount}) {
        SCOPED_TRACE(blockCount);
        const std::string path = dir.path("image.BIN");
        const Bytes older = randomBytes(5'000'000, 1); // an older, longer file is replaced when closed
        writeFile(path, older);

        ImageFile image = CreateImageFile(path, blockCount);

        EXPECT_EQ(image.blockCount(), blockCount);
        EXPECT_EQ(image.fileName(), path);
        ASSERT_EQ(image.bytes().size(), blockCount * 128u);
        EXPECT_TRUE(allErased(image.bytes().data(), image.bytes().data() + image.bytes().size()));
        // Until close, the older 5,000,000-byte file stays on disk as it was, because creating the
        // image holds it in memory only.
        EXPECT_EQ(readFile(path), older);
        image.close();
        const Bytes onDisk = readFile(path);
        // Closing leaves exactly the image size on disk, not the image written over the start of
        // the longer file.
        ASSERT_EQ(onDisk.size(), blockCount * 128u);
        EXPECT_TRUE(allErased(onDisk.data(), onDisk.data() + onDisk.size()));
    }
}

TEST_F(ImageFileTest, MovedImageTakesItsBytesAlong)
{
    ImageFile image = CreateImageFile(dir.path("moved.BIN"), SoftwareBlockCount);
    // 0x3FFFF0 is the start of the last 16 bytes of the 4 MiB image, so all 16 are stored.
    ASSERT_EQ(image.write(0x3FFFF0, Bytes(16, 0x11)), 16u);
    ImageFile moved = std::move(image);
    ASSERT_EQ(moved.bytes().size(), MaxImageSize);
    EXPECT_EQ(moved.bytes()[0x3FFFF0], 0x11);
    // What is left behind holds nothing and takes nothing.
    EXPECT_EQ(image.bytes().size(), 0u); // NOLINT(bugprone-use-after-move)
    // A write into the moved-from image stores nothing and returns 0 rather than throwing.
    EXPECT_EQ(image.write(0, Bytes(16, 0x22)), 0u);
    moved.close();
    // The moved image keeps its file name, so closing it writes the byte to moved.BIN.
    EXPECT_EQ(readFile(dir.path("moved.BIN"))[0x3FFFF0], 0x11);
}

TEST_F(ImageFileTest, WritesBeyondTheEndAreDropped)
{
    const std::string path = dir.path("image.BIN");
    ImageFile image = CreateImageFile(path, FactoryBlockCount);
    struct Case {
        std::uint32_t offset;
        std::size_t count;
        std::size_t stored;
    };
    // Each case is offset, bytes offered, bytes stored, in the 65536-byte factory image: 0xFFF8 +
    // 16 runs 8 past the end, so 8 are kept; 0x10000 starts at the end; 0x1FFFFF + 255 lies wholly
    // beyond it; 0xFFFF + 1 fills the last byte.
    const Case cases[] = {{0xFFF8, 16, 8}, {0x10000, 16, 0}, {0x1FFFFF, 255, 0}, {0xFFFF, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(image.write(c.offset, Bytes(c.count, 0x5A)), c.stored);
        // A clipped write never grows the image.
        EXPECT_EQ(image.bytes().size(), 65536u);
    }
    image.close();
    const Bytes onDisk = readFile(path);
    ASSERT_EQ(onDisk.size(), 65536u);
    EXPECT_TRUE(allErased(onDisk.data(), onDisk.data() + 0xFFF8));
    // The bytes kept by the first and last cases cover exactly 0xFFF8 to the end.
    EXPECT_TRUE(std::all_of(onDisk.begin() + 0xFFF8, onDisk.end(), [](auto b) { return b == 0x5A; }));
}

TEST_F(ImageFileTest, SaveWritesChangesToDisk)
{
    const std::string path = dir.path("image.BIN");
    ImageFile image = CreateImageFile(path, FactoryBlockCount);
    image.write(0x100, Bytes{1, 2});
    image.write(0x8000, Bytes{3});
    image.save();
    image.close();
    const Bytes onDisk = readFile(path);
    // bytes() is still read after close, so the image in memory must outlive closing.
    EXPECT_TRUE(std::equal(onDisk.begin(), onDisk.end(), image.bytes().begin(), image.bytes().end()));
}

// A chosen .BIN file counts as a software-upload image: its bytes first,
// 0xFF up to 4 MiB after them, the file itself untouched.
TEST_F(ImageFileTest, ChosenBinFileFillsImageFromItsStart)
{
    // The lengths cover an empty file, less than one block, a short third block, exactly five
    // blocks and the full 4 MiB.
    for (std::size_t length :
         {std::size_t{0}, std::size_t{100}, std::size_t{300}, std::size_t{5 * 128}, MaxImageSize}) {
        SCOPED_TRACE(length);
        const std::string path = dir.path("chosen.BIN");
        const Bytes content = randomBytes(length, static_cast<unsigned>(length));
        writeFile(path, content);
        // The time is taken before opening, so any write, even of the same bytes, would show as a
        // changed time.
        const auto modified = std::filesystem::last_write_time(path);

        ImageFile image = OpenImageFile(path);

        EXPECT_EQ(image.blockCount(), SoftwareBlockCount);
        ASSERT_EQ(image.bytes().size(), MaxImageSize);
        EXPECT_TRUE(std::equal(content.begin(), content.end(), image.bytes().begin()));
        EXPECT_TRUE(allErased(image.bytes().data() + length, image.bytes().data() + MaxImageSize));
        const UploadRecordResult result = MakeUploadRecordFile(image, dir.path("chosen.TUF"));
        // BlockTotal counts only the blocks the file reaches, rounded up: 300 bytes give (300 +
        // 127) / 128 = 3, and an empty file gives 0.
        EXPECT_EQ(static_cast<std::size_t>(result.BlockTotal), (length + 127) / 128);
        EXPECT_EQ(readFile(path), content);
        EXPECT_EQ(std::filesystem::last_write_time(path), modified);
    }
}

TEST_F(ImageFileTest, ShortLastBlockIsCompletedWithErasedBytes)
{
    const std::string path = dir.path("chosen.BIN");
    const Bytes content = randomBytes(300, 3);
    writeFile(path, content);
    ImageFile image = OpenImageFile(path);
    const std::string recordPath = dir.path("chosen.TUF");
    MakeUploadRecordFile(image, recordPath);
    const Bytes records = readFile(recordPath);
    // 300 bytes make three blocks of 135 record bytes each, plus 4 at the end: 409 in all.
    ASSERT_EQ(records.size(), 3 * 135u + 4);
    const std::uint8_t* third = records.data() + 2 * 135;
    // The third record begins with six characters, 000100, which is 256, that block's offset in
    // the image, written as six hex digits.
    EXPECT_EQ(std::string(third, third + 6), "000100");
    // The data follows the six characters: first the 44 file bytes from 256 to 299.
    EXPECT_TRUE(std::equal(content.begin() + 256, content.end(), third + 6));
    // Then 84 erased bytes fill the block up to the record's last byte, which is not checked.
    EXPECT_TRUE(allErased(third + 6 + 44, third + 134));
}

TEST_F(ImageFileTest, BinFileOverFourMebibytesIsRefused)
{
    const std::string path = dir.path("big.BIN");
    writeFile(path, std::string());
    // The file is made sparse at MaxImageSize + 1 bytes, 4194305, which is one byte over the limit
    // and the number the message must give.
    std::filesystem::resize_file(path, MaxImageSize + 1);
    try {
        OpenImageFile(path);
        ADD_FAILURE() << "accepted";
    } catch (const FileError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find("too large"), std::string::npos) << message;
        EXPECT_NE(message.find("4194305"), std::string::npos) << message;
    }
    // Refusing the file leaves its size unchanged.
    EXPECT_EQ(std::filesystem::file_size(path), MaxImageSize + 1);
}

TEST_F(ImageFileTest, FileErrorsNameFileAndReason)
{
    writeFile(dir.path("plain"), std::string("x"));
    struct Case {
        bool create;
        std::string path;
        std::string message;
    };
    // The create cases fail on a missing parent, a parent that is a plain file, a directory as the
    // target and a path under /proc; the open cases fail on a missing file and on a directory.
    const Case cases[] = {
        {true, dir.path("missing/x.BIN"), "Cannot create " + dir.path("missing/x.BIN") + ": No such file or directory"},
        {true, dir.path("plain/x.BIN"), "Cannot create " + dir.path("plain/x.BIN") + ": Not a directory"},
        {true, dir.dir(), "Cannot create " + dir.dir() + ": it is a directory"},
        {true, "/proc/x.BIN", "Cannot create /proc/x.BIN: No such file or directory"},
        {false, dir.path("none.BIN"), "Cannot open " + dir.path("none.BIN") + ": No such file or directory"},
        {false, dir.dir(), "Cannot open " + dir.dir() + ": it is a directory, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            if (c.create)
                CreateImageFile(c.path, FactoryBlockCount);
            else
                OpenImageFile(c.path);
            ADD_FAILURE() << "no error";
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
            // The error keeps the path as it was given, apart from the message text.
            EXPECT_EQ(error.fileName, c.path);
        }
    }
}

TEST_F(ImageFileTest, FailedWriteOfANewImageLeavesNoImage)
{
    SKIP_ON_WINDOWS("no file-size limit to stop the write");
    const std::string path = dir.path("image.BIN");
    {
        // No file may grow past 1 MiB while the limit holds, and the software image is 4 MiB, so
        // the write on close fails.
        FileSizeLimit limit(1 << 20);
        try {
            // The image is written whole, once, when it is closed.
            CreateImageFile(path, SoftwareBlockCount).close();
            ADD_FAILURE() << "no error";
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot write " + path + ": File too large");
        }
    }
    // Neither a partial image nor any temporary file is left.
    EXPECT_TRUE(directoryNames(dir.dir()).empty());
}

TEST_F(ImageFileTest, DiscardRemovesOnlyCreatedImages)
{
    const std::string created = dir.path("made.BIN");
    ImageFile image = CreateImageFile(created, FactoryBlockCount);
    // Discarding a created image that was never closed leaves no file at its path.
    image.discard();
    EXPECT_FALSE(fileExists(created));

    const std::string chosen = dir.path("chosen.BIN");
    writeFile(chosen, Bytes{1, 2, 3});
    ImageFile input = OpenImageFile(chosen);
    // An image opened from a chosen file only reads that file, so discard keeps it.
    input.discard();
    EXPECT_EQ(readFile(chosen), (Bytes{1, 2, 3}));
}

// The window discards its image after any later failure, so a discard after
// close must leave the finished image of the conversion alone.
TEST_F(ImageFileTest, DiscardAfterCloseKeepsTheFinishedImage)
{
    const std::string path = dir.path("made.BIN");
    ImageFile image = CreateImageFile(path, FactoryBlockCount);
    image.write(0, Bytes{0x12});
    image.close();
    // Once the image is closed, discard has nothing to remove.
    image.discard();
    const Bytes onDisk = readFile(path);
    ASSERT_EQ(onDisk.size(), 65536u);
    EXPECT_EQ(onDisk[0], 0x12);
}

// An output name may lead to the very input being converted: the input is
// only read, and the link is replaced by the output file.
TEST_F(ImageFileTest, OutputNameLinkedToTheInputReplacesTheLink)
{
    struct Case {
        const char* name;
        const char* input;
        const char* linkedOutput;
    };
    const Case cases[] = {
        {"image name to the hex input", "in.h86", "in.BIN"},
        {"record name to the hex input", "in.h86", "in.TUF"},
        {"record name to the chosen image", "in.BIN", "in.TUF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir scratch;
        const std::string input = scratch.path(c.input);
        // A hex input is converted into in.BIN; a .BIN input serves as the image itself.
        const bool hexInput = std::string(c.input).ends_with(".h86");
        const std::string hexText = dataLine(0x0100, {0x42}) + "\n" + EndLine + "\n";
        const Bytes content = hexInput ? Bytes(hexText.begin(), hexText.end()) : randomBytes(300, 5);
        writeFile(input, content);
        // The output name is made a link to the input before converting; the case is skipped where
        // links cannot be made.
        if (!platform::makeSymlink(input, scratch.path(c.linkedOutput)))
            GTEST_SKIP() << "no symbolic links for this user";

        ImageFile image;
        if (hexInput) {
            // In the first case in.BIN is the link to the hex input, so creating the image there
            // must not write through the link.
            image = CreateImageFile(scratch.path("in.BIN"), SoftwareBlockCount);
            HexAddressState state;
            ReadIntelHex(HexTextFile{input}, state, image);
        } else {
            image = OpenImageFile(input);
        }
        const UploadRecordResult result = MakeUploadRecordFile(image, scratch.path("in.TUF"));

        // The input is unchanged, and the link has become a regular file holding the output.
        EXPECT_EQ(readFile(input), content);
        EXPECT_TRUE(isRegularFile(scratch.path(c.linkedOutput)));
        // The record file still has its full size of 135 bytes per block plus 4.
        EXPECT_EQ(readFile(scratch.path("in.TUF")).size(), result.BlockTotal * 135u + 4);
        if (hexInput) {
            EXPECT_EQ(readFile(scratch.path("in.BIN"))[0x0100], 0x42);
        }
    }
}

} // namespace
} // namespace firmware::test
