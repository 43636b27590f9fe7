/*
 * Tests MakeUploadRecordFile, which turns an image of 128-byte blocks into a record file, and the
 * checks that read such a file back. As these tests show the format, each block that is not wholly
 * 0xFF gives a 135-byte record: six upper-case hex address digits, the 128 data bytes, and a
 * checksum byte equal to the low byte of the sum of the 134 bytes before it. A 4-character trailer
 * ends the file. Each test gets its own scratch directory through the fixture and checks the
 * written bytes, the returned result and the FileError texts.
 */
#include "TestFiles.h"

#include "firmware/FileError.h"
#include "firmware/UploadRecordFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <sstream>

namespace firmware::test {
namespace {

class UploadRecordFileTest : public ::testing::Test {
protected:
    // Every image uses image.BIN in the scratch directory, and the record file sits beside it as
    // image.TUF.
    ImageFile makeImage(int blockCount) { return CreateImageFile(dir.path("image.BIN"), blockCount); }
    std::string recordPath() const { return dir.path("image.TUF"); }

    TempDir dir;
};

TEST_F(UploadRecordFileTest, WorkedExampleOnFactoryImage)
{
    ImageFile image = makeImage(FactoryBlockCount);
    Bytes block0(128);
    // Block 0 holds 0 to 127 and block 2 gets a single 0x12, while the other blocks stay erased,
    // giving two records.
    std::iota(block0.begin(), block0.end(), 0);
    image.write(0, block0);
    image.write(2 * 128, Bytes{0x12});

    const UploadRecordResult result = MakeUploadRecordFile(image, recordPath());

    EXPECT_EQ(result.BlockTotal, 2);
    // The trailer matches a 16-bit sum of all image bytes, which is 0 when every byte is 0xFF.
    // Block 0 changes that sum by 8128 - 32640, and the 0x12 byte by 0x12 - 0xFF, giving -24749 in
    // all, which is 0x9F53 mod 65536.
    EXPECT_EQ(result.FileChecksumText, "9F53");
    const Bytes file = readFile(recordPath());
    // 274 is 2 records of 135 bytes plus the 4-byte trailer.
    ASSERT_EQ(file.size(), 274u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "000000");
    EXPECT_TRUE(std::equal(block0.begin(), block0.end(), file.begin() + 6));
    // The six '0' digits (0x30 each) add 288, and the data 0 to 127 adds 8128, giving 8416, whose
    // low byte is 0xE0.
    EXPECT_EQ(file[134], 0xE0);
    EXPECT_EQ(RecordChecksum(file.data()), 0xE0);
    // The address is the byte offset of block 2, 2 * 128 = 0x100, in six digits.
    EXPECT_EQ(std::string(file.begin() + 135, file.begin() + 141), "000100");
    EXPECT_EQ(file[141], 0x12);
    EXPECT_TRUE(std::all_of(file.begin() + 142, file.begin() + 269, [](auto b) { return b == 0xFF; }));
    // The digits "000100" add 289, then 0x12 and 127 bytes of 0xFF add 32403, giving 32692, whose
    // low byte is 0xB4.
    EXPECT_EQ(file[269], 0xB4);
    EXPECT_EQ(std::string(file.begin() + 270, file.end()), "9F53");

    EXPECT_EQ(CheckRecordFileLength(recordPath()), 2);
    EXPECT_EQ(ReadTrailer(recordPath(), 2), "9F53");
    std::istringstream stream(std::string(file.begin(), file.end()));
    // 2 * 135 puts the stream at the trailer, just past the two records.
    stream.seekg(2 * 135);
    EXPECT_EQ(ReadTrailer(stream, recordPath()), "9F53");
    // The image file is complete and closed.
    EXPECT_EQ(readFile(dir.path("image.BIN")).size(), 65536u);
}

TEST_F(UploadRecordFileTest, ErasedImageGivesTrailerAlone)
{
    for (int blockCount : {FactoryBlockCount, SoftwareBlockCount}) {
        SCOPED_TRACE(blockCount);
        ImageFile image = makeImage(blockCount);
        const UploadRecordResult result = MakeUploadRecordFile(image, recordPath());
        EXPECT_EQ(result.BlockTotal, 0);
        EXPECT_EQ(result.FileChecksumText, "0000");
        const Bytes file = readFile(recordPath());
        // With no records, the file is the 4-byte trailer alone.
        EXPECT_EQ(std::string(file.begin(), file.end()), "0000");
    }
}

// One byte of one block changed from 0xFF: a single full record carrying the
// block's own offset, and a trailer 0xFF below the all-0xFF sum (0000).
TEST_F(UploadRecordFileTest, SingleChangedBlockKeepsItsAddress)
{
    struct Case {
        int blockCount;
        int block;
        std::size_t byteIndex;
        std::uint8_t value;
        const char* addressText;
        const char* trailer;
    };
    // addressText is block * 128 in hex: block 21 gives 0xA80, and block 32767, the last software
    // block, gives 0x3FFF80. A value of 0xFE is one below 0xFF, so its trailer is FFFF.
    const Case cases[] = {
        {SoftwareBlockCount, 0, 0, 0x00, "000000", "FF01"},    {SoftwareBlockCount, 3, 5, 0x00, "000180", "FF01"},
        {SoftwareBlockCount, 21, 127, 0x00, "000A80", "FF01"}, {SoftwareBlockCount, 32767, 64, 0xFE, "3FFF80", "FFFF"},
        {FactoryBlockCount, 511, 0, 0x00, "00FF80", "FF01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addressText);
        ImageFile image = makeImage(c.blockCount);
        image.write(static_cast<std::uint32_t>(c.block * 128 + c.byteIndex), Bytes{c.value});

        const UploadRecordResult result = MakeUploadRecordFile(image, recordPath());

        EXPECT_EQ(result.BlockTotal, 1);
        EXPECT_EQ(result.FileChecksumText, c.trailer);
        const Bytes file = readFile(recordPath());
        // 139 is one record of 135 bytes plus the trailer.
        ASSERT_EQ(file.size(), 139u);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 6), c.addressText);
        Bytes expectedData(128, 0xFF);
        expectedData[c.byteIndex] = c.value;
        EXPECT_TRUE(std::equal(expectedData.begin(), expectedData.end(), file.begin() + 6));
        const unsigned sum = std::accumulate(file.begin(), file.begin() + 134, 0u);
        // The checksum byte is the sum of the address digits and data, mod 256.
        EXPECT_EQ(file[134], sum % 256);
        EXPECT_EQ(std::string(file.begin() + 135, file.end()), c.trailer);
    }
}

TEST_F(UploadRecordFileTest, RecordsOnlyForBlocksNotErased)
{
    ImageFile image = makeImage(FactoryBlockCount);
    // Blocks 1 and 4 to 5, the last one reached by a write across their edge.
    image.write(128 + 7, Bytes{1, 2, 3});
    // This writes bytes 638 to 641: two at the end of block 4 and two at the start of block 5.
    image.write(5 * 128 - 2, Bytes{0x00, 0x00, 0x00, 0x00});
    image.write(9 * 128, Bytes(128, 0xFF)); // all-0xFF data leaves the block erased

    const UploadRecordResult result = MakeUploadRecordFile(image, recordPath());

    EXPECT_EQ(result.BlockTotal, 3);
    const Bytes file = readFile(recordPath());
    ASSERT_EQ(file.size(), 3 * 135u + 4);
    // The records come in ascending block order: 0x80, 0x200 and 0x280 are blocks 1, 4 and 5.
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "000080");
    EXPECT_EQ(std::string(file.begin() + 135, file.begin() + 141), "000200");
    EXPECT_EQ(std::string(file.begin() + 270, file.begin() + 276), "000280");
}

TEST_F(UploadRecordFileTest, RecordFileLengthDecidesRecordCount)
{
    struct Case {
        std::uint64_t length;
        int records; // -1: refused
    };
    // Only 135 * n + 4 with n from 0 to 32768 is accepted. Zero, three bytes, a record without a
    // trailer, lengths one off, and one record too many are refused.
    const Case cases[] = {
        {4, 0},    {139, 1},  {274, 2},  {135 * 32768 + 4, 32768}, {0, -1}, {3, -1},
        {135, -1}, {273, -1}, {275, -1}, {135 * 32769 + 4, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string path = dir.path("chosen.TUF");
        // resize_file extends the empty file with zero bytes, so only the length is under test.
        writeFile(path, std::string());
        std::filesystem::resize_file(path, c.length);
        if (c.records >= 0) {
            EXPECT_EQ(CheckRecordFileLength(path), c.records);
            continue;
        }
        try {
            CheckRecordFileLength(path);
            ADD_FAILURE() << "length accepted";
        } catch (const FileError& error) {
            EXPECT_EQ(error.fileName, path);
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(std::to_string(c.length) + " bytes"), std::string::npos)
                << error.what();
        }
    }
}

TEST_F(UploadRecordFileTest, ShortFileHasNoTrailer)
{
    const std::string path = dir.path("short.TUF");
    // 136 bytes is one record plus one byte, too short to hold the trailer after one record.
    writeFile(path, std::string(136, 'x'));
    EXPECT_THROW(ReadTrailer(path, 1), FileError);
    // Two characters are fewer than the four a trailer needs.
    std::istringstream stream("AB");
    EXPECT_THROW(ReadTrailer(stream, path), FileError);
}

TEST_F(UploadRecordFileTest, UnwritableRecordFileNamesFileAndReason)
{
    // A regular file named plain makes plain/image.TUF fail with "Not a directory".
    writeFile(dir.path("plain"), std::string("x"));
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {dir.path("missing/image.TUF"), "No such file or directory"},
        {dir.path("plain/image.TUF"), "Not a directory"},
        {dir.dir(), "it is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ImageFile image = makeImage(FactoryBlockCount);
        try {
            MakeUploadRecordFile(image, c.path);
            ADD_FAILURE() << "no error";
        } catch (const FileError& error) {
            // The message is "Cannot create", the path as given, and the reason.
            EXPECT_EQ(std::string(error.what()), "Cannot create " + c.path + ": " + c.reason);
        }
    }
}

// The image and its records appear together or not at all: a record file
// that cannot be written leaves an earlier pair as it was, or no pair.
TEST_F(UploadRecordFileTest, FailedRecordFileKeepsTheEarlierPair)
{
    struct Case {
        const char* name;
        bool earlierPair;
        bool recordNameIsDirectory; // else the disk fills while it is written
        const char* reason;
    };
    const Case cases[] = {
        {"disk full, earlier pair", true, false, "Cannot write %: File too large"},
        {"disk full, no earlier pair", false, false, "Cannot write %: File too large"},
        {"record name a directory, earlier image", true, true, "Cannot create %: it is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.recordNameIsDirectory && platform::windows)
            continue; // no file-size limit to fill the disk
        // Each case starts with neither file; remove_all also clears the directory the previous
        // case created.
        std::filesystem::remove_all(recordPath());
        std::filesystem::remove_all(dir.path("image.BIN"));
        if (c.earlierPair)
            writeFile(dir.path("image.BIN"), std::string("an older image"));
        if (c.recordNameIsDirectory)
            std::filesystem::create_directory(recordPath());
        else if (c.earlierPair)
            writeFile(recordPath(), std::string("an older record file"));
        // The listing must be the same afterwards, so no temporary or partial file may stay
        // behind.
        const std::vector<std::string> before = directoryNames(dir.dir());

        ImageFile image = makeImage(FactoryBlockCount);
        // The record file outgrows the image, which is written before the
        // limit comes in.
        image.write(0, randomBytes(FactoryBlockCount * 128, 7));
        image.save();
        try {
            // The limit holds only inside the try block, after the 65536-byte image has been
            // saved.
            FileSizeLimit limit(FactoryBlockCount * 128 + 1000);
            MakeUploadRecordFile(image, recordPath());
            ADD_FAILURE() << "no error";
        } catch (const FileError& error) {
            std::string expected = c.reason;
            // The '%' in the reason is replaced by the record path.
            expected.replace(expected.find('%'), 1, recordPath());
            EXPECT_EQ(std::string(error.what()), expected);
        }
        EXPECT_EQ(directoryNames(dir.dir()), before);
        if (c.earlierPair) {
            const Bytes kept = readFile(dir.path("image.BIN"));
            EXPECT_EQ(std::string(kept.begin(), kept.end()), "an older image");
        }
        if (c.earlierPair && !c.recordNameIsDirectory) {
            const Bytes kept = readFile(recordPath());
            EXPECT_EQ(std::string(kept.begin(), kept.end()), "an older record file");
        }
    }
}

// A record file in which every record is good.
class RecordFileCheckTest : public UploadRecordFileTest {
protected:
    Bytes goodRecords(int blockCount)
    {
        // The image is always the full software size; only the first blockCount blocks get random
        // data, and the rest stay erased.
        ImageFile image = makeImage(SoftwareBlockCount);
        image.write(0, randomBytes(static_cast<std::size_t>(blockCount) * 128, 11));
        MakeUploadRecordFile(image, recordPath());
        return readFile(recordPath());
    }
};

TEST_F(RecordFileCheckTest, GoodFilesGiveTheirRecordCount)
{
    for (int blockCount : {0, 1, 2, 7768, SoftwareBlockCount}) {
        SCOPED_TRACE(blockCount);
        goodRecords(blockCount);
        EXPECT_EQ(CheckRecordFile(recordPath()), blockCount);
    }
}

TEST_F(RecordFileCheckTest, DamagedRecordIsNamedWithItsFault)
{
    struct Case {
        const char* name;
        int record;          // from 1
        const char* address; // written with a matching checksum byte; null: kept
        int checksumChange;  // added to the checksum byte afterwards
        std::string fault;
    };
    // Address cases rewrite the checksum byte to match the new address, so only the address fault
    // is reported. Checksum cases keep the address and shift the byte by checksumChange.
    const Case cases[] = {
        {"lower-case address digit", 2, "000a80", 0,
         "record 2 has an address that is not six upper-case hexadecimal digits ('000a80')"},
        {"address letter past F", 2, "00G080", 0,
         "record 2 has an address that is not six upper-case hexadecimal digits ('00G080')"},
        {"address control byte", 1,
         "00\x01"
         "000",
         0, "record 1 has an address that is not six upper-case hexadecimal digits ('00\\x01000')"},
        {"address space", 3, " 00100", 0,
         "record 3 has an address that is not six upper-case hexadecimal digits (' 00100')"},
        {"address not on a block", 5, "000081", 0, "record 5 has an address that is not a multiple of 128 (0x000081)"},
        {"address beyond the image", 4, "400000", 0, "record 4 has an address beyond the 4 MiB image (0x400000)"},
        {"highest address", 4, "FFFF80", 0, "record 4 has an address beyond the 4 MiB image (0xFFFF80)"},
        {"bad checksum byte", 3, nullptr, 1, ""},
        {"bad checksum in the second read", 7768, nullptr, 0xFF, ""},
        {"bad checksum in the last record", SoftwareBlockCount, nullptr, 0x80, ""},
    };
    const Bytes good = goodRecords(SoftwareBlockCount);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = good;
        // Cases count records from 1, so record r starts at (r - 1) * RecordSize.
        std::uint8_t* record = damaged.data() + static_cast<std::size_t>(c.record - 1) * RecordSize;
        if (c.address) {
            std::copy(c.address, c.address + RecordAddressSize, record);
            record[RecordSize - 1] = RecordChecksum(record);
        }
        const std::uint8_t expected = record[RecordSize - 1];
        // The addition wraps to one byte: a correct 0x10 changed by 0xFF is stored as 0x0F.
        record[RecordSize - 1] = static_cast<std::uint8_t>(expected + c.checksumChange);
        std::string fault = c.fault;
        if (fault.empty()) {
            char text[80];
            std::snprintf(text, sizeof text, "record %d has a bad checksum byte (0x%02X, expected 0x%02X)", c.record,
                          record[RecordSize - 1], expected);
            fault = text;
        }
        writeFile(recordPath(), damaged);
        try {
            CheckRecordFile(recordPath());
            ADD_FAILURE() << "accepted";
        } catch (const FileError& error) {
            // The message is "Cannot use", the path, and the fault.
            EXPECT_EQ(std::string(error.what()), "Cannot use " + recordPath() + ": " + fault);
            EXPECT_EQ(error.fileName, recordPath());
        }
    }
}

// The record checks come after the length check, which still names the length.
TEST_F(RecordFileCheckTest, WrongLengthIsRefusedFirst)
{
    // 136 is not 135 * n + 4, so the length error must come before any record check on the 'x'
    // bytes.
    writeFile(recordPath(), std::string(136, 'x'));
    try {
        CheckRecordFile(recordPath());
        ADD_FAILURE() << "accepted";
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find("136 bytes"), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace firmware::test
