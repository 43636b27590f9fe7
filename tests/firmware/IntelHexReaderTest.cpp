/*
 * Checks ReadIntelHex, which reads Intel HEX records from a text file or from a memo of lines into
 * an ImageFile, using a HexAddressState of segment and linear digits that carries over to the next
 * conversion. Each address record keeps only one digit. The image address is the linear digit
 * times 0x100000, plus the segment digit times 0x10000, plus the record's 16-bit address, and a
 * warning names any base that the standard would put elsewhere. Checksum faults, overwrites with
 * other values, address records of the wrong size, a missing end record and an early Ctrl-Z are
 * refused with their line named, unless force is set: then they are converted and reported as
 * warnings. Malformed lines and input without data are refused too, and a refused conversion
 * leaves no image behind.
 */
#include "TestFiles.h"

#include "firmware/FileError.h"
#include "firmware/HexError.h"
#include "firmware/IntelHexReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace firmware::test {
namespace {

using Lines = std::vector<std::string>;

// Ends every line with ending, the last line included, as a text file would be written.
std::string joined(const Lines& lines, const std::string& ending)
{
    std::string text;
    for (const auto& line : lines)
        text += line + ending;
    return text;
}

// Counts the bytes that differ from the erased 0xFF, to show that no data landed anywhere but
// where expected.
std::size_t countNotErased(std::span<const std::uint8_t> bytes)
{
    return static_cast<std::size_t>(std::count_if(bytes.begin(), bytes.end(), [](auto b) { return b != 0xFF; }));
}

class IntelHexReaderTest : public ::testing::Test {
protected:
    // Converts lines through the memo route into a fresh image.
    ImageFile convertMemo(const Lines& lines, HexAddressState& state, int blockCount = SoftwareBlockCount,
                          HexReadOptions options = {}, HexReadReport* report = nullptr)
    {
        ImageFile image = CreateImageFile(dir.path("memo.BIN"), blockCount);
        HexReadReport got = ReadIntelHex(HexMemo{"MemoTest", lines, {}}, state, image, options);
        // The report is copied out only when asked for, so tests that ignore it pass nullptr.
        if (report)
            *report = std::move(got);
        return image;
    }

    // Converts text through the file route into a fresh image.
    ImageFile convertFile(const std::string& text, HexAddressState& state, std::size_t readBlockSize = 1 << 20,
                          int blockCount = SoftwareBlockCount, HexReadOptions options = {},
                          HexReadReport* report = nullptr)
    {
        writeFile(dir.path("input.h86"), text);
        ImageFile image = CreateImageFile(dir.path("input.BIN"), blockCount);
        // readBlockSize sets how many bytes are read at a time, so tests can make lines and line
        // ends cross read boundaries.
        HexReadReport got = ReadIntelHex(HexTextFile{dir.path("input.h86"), readBlockSize}, state, image, options);
        if (report)
            *report = std::move(got);
        return image;
    }

    // The lines through the file route (lines ended by ending) or the memo
    // route.
    ImageFile convertLines(bool fromFile, const Lines& lines, HexAddressState& state, HexReadOptions options = {},
                           HexReadReport* report = nullptr, const std::string& ending = "\r\n")
    {
        return fromFile ? convertFile(joined(lines, ending), state, 1 << 20, SoftwareBlockCount, options, report)
                        : convertMemo(lines, state, SoftwareBlockCount, options, report);
    }

    // The name errors give the source of that route.
    std::string sourceName(bool fromFile) const { return fromFile ? dir.path("input.h86") : "MemoTest"; }

    TempDir dir;
};

// Where one data record lands after the address records before it.
TEST_F(IntelHexReaderTest, AddressRecordsSetDigitsThatPlaceData)
{
    struct Case {
        const char* name;
        Lines before;
        std::uint16_t address;
        std::uint32_t offset;
        std::string warning; // where the standard would put the data elsewhere
    };
    // Segment 1000 keeps its digit 1, giving 0x10000 + 0x2345 = 0x12345; segment 0800 keeps 0, so
    // the data stays at 0x2345 while the standard's base would be 0x8000; linear 0010 keeps its
    // third digit 1, giving 0x100000; linear 0001 and 8001 keep 0; F000 then 0010 gives 0x100000 +
    // 0xF0000 + 0xFFF0 = 0x1FFFF0.
    const Case cases[] = {
        {"plain address", {}, 0x2345, 0x2345, ""},
        {"segment 1000", {addressLine(2, "1000")}, 0x2345, 0x12345, ""},
        {"segment 0800",
         {addressLine(2, "0800")},
         0x2345,
         0x2345,
         "MemoTest line 1: extended segment address 0800 puts the data at base 000000, where the Intel HEX standard "
         "puts it at 008000"},
        {"segment in lower case", {":02000002a0005c"}, 0x2345, 0xA2345, ""},
        {"linear 0010", {addressLine(4, "0010")}, 0x2345, 0x102345, ""},
        {"linear 0001",
         {addressLine(4, "0001")},
         0x2345,
         0x2345,
         "MemoTest line 1: extended linear address 0001 puts the data at base 000000, where the Intel HEX standard "
         "puts it at 010000"},
        {"linear 0011",
         {addressLine(4, "0011")},
         0x2345,
         0x102345,
         "MemoTest line 1: extended linear address 0011 puts the data at base 100000, where the Intel HEX standard "
         "puts it at 110000"},
        {"linear 8001",
         {addressLine(4, "8001")},
         0x2345,
         0x2345,
         "MemoTest line 1: extended linear address 8001 puts the data at base 000000, where the Intel HEX standard "
         "puts it at 80010000"},
        {"linear 0010 then 0000", {addressLine(4, "0010"), addressLine(4, "0000")}, 0x2345, 0x2345, ""},
        {"segment and linear", {addressLine(2, "F000"), addressLine(4, "0010")}, 0xFFF0, 0x1FFFF0, ""},
        {"latest segment counts", {addressLine(2, "3000"), addressLine(2, "5000")}, 0x0010, 0x50010, ""},
        {"start addresses ignored", {":0400000300001234B3", ":0400000512345678E3"}, 0x2345, 0x2345, ""},
    };
    const Bytes data = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lines lines = c.before;
        lines.push_back(dataLine(c.address, data));
        lines.push_back(EndLine);
        HexAddressState state;
        HexReadReport report;
        ImageFile image = convertMemo(lines, state, SoftwareBlockCount, {}, &report);
        const auto bytes = image.bytes();
        EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin() + c.offset));
        // Exactly the 16 data bytes are written, and nothing else.
        EXPECT_EQ(countNotErased(bytes), data.size());
        // Only the cases whose base differs from the standard's carry a warning, and then exactly
        // one.
        EXPECT_EQ(report.warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector{c.warning});
        EXPECT_FALSE(report.forced);
    }
}

TEST_F(IntelHexReaderTest, DataInLowerCaseIsWrittenAsItStands)
{
    HexAddressState state;
    // Lower-case digits are accepted: the bytes 04 00 10 00 A1 B2 C3 D4 sum to 0x2FE, and the low
    // byte FE needs the checksum 02.
    ImageFile image = convertMemo({":04001000a1b2c3d402", EndLine}, state);
    EXPECT_EQ(image.bytes()[0x10], 0xA1);
    EXPECT_EQ(image.bytes()[0x13], 0xD4);
    EXPECT_EQ(countNotErased(image.bytes()), 4u);
}

// Faults that the digit rules alone let through would give a unit other
// firmware than the file's author meant: each is refused with its line
// named, and converted as those rules say only when forced.
TEST_F(IntelHexReaderTest, FaultsAreRefusedUnlessForced)
{
    struct Case {
        const char* name;
        Lines lines;
        std::string message; // the line and the fault
        std::uint32_t offset;
        Bytes forcedData; // what the digit rules write there
    };
    const Case cases[] = {
        {"a data digit flipped in transfer",
         {dataLine(0, {7}), ":02001000A0B29B", EndLine},
         "line 2: record checksum is 9B, the record sums to 9C",
         0x10,
         {0xA0, 0xB2}},
        {"lower-case digits with a wrong checksum",
         {":04001000a1b2c3d400", EndLine},
         "line 1: record checksum is 00, the record sums to 02",
         0x10,
         {0xA1, 0xB2, 0xC3, 0xD4}},
        {"checksum digits missing",
         {":02001000A1B2", EndLine},
         "line 1: line is too short for its record checksum: 13 characters, 15 needed",
         0x10,
         {0xA1, 0xB2}},
        {"damaged end record",
         {dataLine(0x10, {5}), ":00000001FE"},
         "line 2: record checksum is FE, the record sums to FF",
         0x10,
         {5}},
        {"damaged start address record",
         {":0400000300001234B2", dataLine(0x10, {5}), EndLine},
         "line 1: record checksum is B2, the record sums to B3",
         0x10,
         {5}},
        {"cut short at a line's end",
         {dataLine(0x10, {1, 2}), dataLine(0x20, {3}), "", ""},
         "line 2: the file ends without an end-of-file record (it may have been cut short)",
         0x20,
         {3}},
        {"segment record of byte count 00",
         {":00000002FE", dataLine(0x10, {6}), EndLine},
         "line 1: extended segment address record has byte count '00', not 02",
         0xF0010,
         {6}},
        {"linear record of byte count 04",
         {":0400000400100000E8", dataLine(0x10, {6}), EndLine},
         "line 1: extended linear address record has byte count '04', not 02",
         0x100010,
         {6}},
        {"data written over with other values",
         {dataLine(0x20, {1, 2, 3}), dataLine(0x10, {4}), dataLine(0x21, {2, 9}), EndLine},
         "line 3: writes 09 at image address 000022 over 03 written by line 1",
         0x20,
         {1, 2, 9}},
        {"two linear bases folded onto one",
         {addressLine(4, "8001"), dataLine(0x10, {1}), addressLine(4, "8002"), dataLine(0x10, {2}), EndLine},
         "line 4: writes 02 at image address 000010 over 01 written by line 2",
         0x10,
         {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(fromFile ? "file" : "memo");
            const std::string name = sourceName(fromFile);
            HexAddressState state;
            try {
                convertLines(fromFile, c.lines, state);
                ADD_FAILURE() << "accepted";
            } catch (const HexCheckError& error) {
                EXPECT_EQ(std::string(error.what()), name + " " + c.message);
            }
            // Even a refused conversion from a file must leave only the input in the directory.
            for (const std::string& left : directoryNames(dir.dir()))
                EXPECT_EQ(left, "input.h86"); // no image, finished or temporary

            HexAddressState forcedState;
            HexReadReport report;
            // Forced, the same lines convert, and the fault appears among the warnings with "
            // (converted anyway)" added.
            const ImageFile image = convertLines(fromFile, c.lines, forcedState, {.force = true}, &report);
            EXPECT_TRUE(std::equal(c.forcedData.begin(), c.forcedData.end(), image.bytes().begin() + c.offset));
            EXPECT_TRUE(report.forced);
            EXPECT_TRUE(std::find(report.warnings.begin(), report.warnings.end(),
                                  name + " " + c.message + " (converted anyway)") != report.warnings.end());
        }
    }
}

TEST_F(IntelHexReaderTest, SameValuesWrittenTwiceAreAccepted)
{
    HexAddressState state;
    HexReadReport report;
    const ImageFile image =
        convertMemo({dataLine(0x20, {1, 2, 3}), dataLine(0x21, {2, 3, 4}), EndLine}, state, SoftwareBlockCount, {}, &report);
    EXPECT_EQ(image.bytes()[0x23], 4);
    EXPECT_TRUE(report.warnings.empty());
}

TEST_F(IntelHexReaderTest, CtrlZBeforeTheEndRecordIsRefusedUnlessForced)
{
    const std::string text = dataLine(0x0004, {0x77}) + "\r\n\x1A" + dataLine(0x0005, {0x78}) + "\r\n" + EndLine;
    HexAddressState state;
    try {
        convertFile(text, state);
        ADD_FAILURE() << "accepted";
    } catch (const HexCheckError& error) {
        EXPECT_EQ(std::string(error.what()),
                  dir.path("input.h86") + " line 1: a Ctrl-Z ends the file before its end-of-file record");
    }
    const ImageFile image = convertFile(text, state, 1 << 20, SoftwareBlockCount, {.force = true});
    EXPECT_EQ(image.bytes()[4], 0x77);
    EXPECT_EQ(image.bytes()[5], 0xFF);
}

TEST_F(IntelHexReaderTest, WarningsAreKeptToAReadableNumber)
{
    Lines lines;
    // Each 8001 record draws its own warning, because its base folds to 000000.
    for (int i = 0; i < 30; ++i)
        lines.push_back(addressLine(4, "8001"));
    lines.push_back(dataLine(0, {1}));
    lines.push_back(EndLine);
    HexAddressState state;
    HexReadReport report;
    convertMemo(lines, state, SoftwareBlockCount, {}, &report);
    // Thirty warnings are cut to the first 20, plus one line counting the 10 left out.
    ASSERT_EQ(report.warnings.size(), 21u);
    EXPECT_EQ(report.warnings.back(), "MemoTest: 10 more warnings");
}

TEST_F(IntelHexReaderTest, DigitsCarryOverToTheNextConversion)
{
    HexAddressState state;
    // A fresh state has no segment digit and a linear digit of 0.
    EXPECT_EQ(state.SegmentDigit, "");
    EXPECT_EQ(state.LinearDigit, "0");
    convertMemo({addressLine(2, "2000"), addressLine(4, "0010"), dataLine(0, {1}), EndLine}, state);
    EXPECT_EQ(state.SegmentDigit, "2");
    EXPECT_EQ(state.LinearDigit, "1");

    // The second input has no address records, so 0x0100 lands at 0x120100 by the carried digits 2
    // and 1.
    ImageFile second = convertFile(joined({dataLine(0x0100, {0x42}), EndLine}, "\n"), state);
    EXPECT_EQ(second.bytes()[0x120100], 0x42);
    EXPECT_EQ(countNotErased(second.bytes()), 1u);
}

TEST_F(IntelHexReaderTest, NothingAfterTheEndRecordIsRead)
{
    const Lines lines = {dataLine(0, {1}), EndLine, dataLine(1, {2}), ":zz not a record", addressLine(2, "1000")};
    HexAddressState memoState;
    Lines seen;
    ImageFile memo = CreateImageFile(dir.path("memo.BIN"), FactoryBlockCount);
    // The callback sees each line the reader takes, which shows that reading stops right after the
    // end record.
    ReadIntelHex(HexMemo{"MemoTest", lines, [&](const std::string& line) { seen.push_back(line); }}, memoState, memo);
    EXPECT_EQ(seen, (Lines{lines[0], lines[1]}));

    HexAddressState fileState;
    ImageFile file = convertFile(joined(lines, "\r\n"), fileState);
    for (const ImageFile* image : {&memo, &file}) {
        EXPECT_EQ(image->bytes()[0], 1);
        EXPECT_EQ(image->bytes()[1], 0xFF);
    }
    // The segment record after the end record has left the segment digit unset on both routes.
    EXPECT_EQ(memoState.SegmentDigit, "");
    EXPECT_EQ(fileState.SegmentDigit, "");
}

TEST_F(IntelHexReaderTest, ForcedMemoWithoutEndRecordStopsAtItsLastLine)
{
    const Lines lines = {dataLine(0, {1}), "", dataLine(1, {2})};
    HexAddressState state;
    Lines seen;
    ImageFile image = CreateImageFile(dir.path("memo.BIN"), FactoryBlockCount);
    // Forced, a memo without an end record is read to its last line, the blank one included.
    ReadIntelHex(HexMemo{"MemoTest", lines, [&](const std::string& line) { seen.push_back(line); }}, state, image,
                 {.force = true});
    EXPECT_EQ(seen, lines);
    EXPECT_EQ(image.bytes()[1], 2);
}

TEST_F(IntelHexReaderTest, SavedImageMatchesTheImageInMemory)
{
    HexAddressState state;
    // Data lands at 0x10 and, after linear 0010, at 0x10FFF0, so the comparison covers the whole
    // saved image, not just its start.
    ImageFile image = convertFile(joined({dataLine(0x10, randomBytes(32, 1)), addressLine(4, "0010"),
                                          dataLine(0xFFF0, randomBytes(16, 2)), EndLine},
                                         "\n"),
                                  state);
    image.close();
    const Bytes onDisk = readFile(dir.path("input.BIN"));
    EXPECT_TRUE(std::equal(onDisk.begin(), onDisk.end(), image.bytes().begin(), image.bytes().end()));
}

TEST_F(IntelHexReaderTest, RecordsOfUpTo255BytesAreWhole)
{
    const Bytes data = randomBytes(255, 9);
    HexAddressState state;
    for (std::size_t block : {std::size_t{1 << 20}, std::size_t{100}}) {
        SCOPED_TRACE(block);
        // A 255-byte record is a 521-character line, longer than a 100-byte read block, and it
        // still lands whole at 0x80.
        ImageFile image = convertFile(joined({dataLine(0x0080, data), EndLine}, "\n"), state, block);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), image.bytes().begin() + 0x80));
    }
}

// The factory image is 64 KiB: data at 0x10000 and above is dropped, and the
// image file keeps its size.
TEST_F(IntelHexReaderTest, DataBeyondTheFactoryImageIsDropped)
{
    HexAddressState state;
    // 0xFFF8 + 16 keeps 8 bytes. Segment 1000 moves the next record to 0x10000, and with linear
    // 0010 the last goes to 0x111000. Both lie past the 65536-byte factory image, so only 8 bytes
    // are written.
    ImageFile image =
        convertMemo({dataLine(0xFFF8, Bytes(16, 0x11)), addressLine(2, "1000"), dataLine(0x0000, Bytes(16, 0x22)),
                     addressLine(4, "0010"), dataLine(0x1000, Bytes(16, 0x33)), EndLine},
                    state, FactoryBlockCount);
    ASSERT_EQ(image.bytes().size(), 65536u);
    EXPECT_EQ(countNotErased(image.bytes()), 8u);
    image.close();
    EXPECT_EQ(readFile(dir.path("memo.BIN")).size(), 65536u);
}

// The same records read from a file in every line-end style and across read
// blocks of many sizes give the same image as the memo.
TEST_F(IntelHexReaderTest, FileLinesAcrossReadBlocksMatchTheMemo)
{
    // Blank lines, trailing spaces and tabs, a start address record and an empty data record must
    // all read the same by both routes.
    const Lines lines = {dataLine(0x0000, randomBytes(16, 1)),
                         "",
                         dataLine(0x0010, randomBytes(32, 2)) + "  \t",
                         addressLine(2, "1000"),
                         dataLine(0x8000, randomBytes(7, 3)),
                         ":0400000300001234B3",
                         addressLine(4, "0010"),
                         "   ",
                         dataLine(0xFFF0, randomBytes(255, 4)),
                         dataLine(0x0000, {}),
                         EndLine};
    HexAddressState memoState;
    const ImageFile expected = convertMemo(lines, memoState);
    for (const char* ending : {"\n", "\r\n", "\r"}) {
        // Block sizes of 1 to 3 split CR from LF and split records between reads.
        for (std::size_t block : {1, 2, 3, 7, 64, 1000, 1 << 20}) {
            SCOPED_TRACE(testing::Message() << "ending "
                                            << (ending[0] == '\n' ? "LF"
                                                : ending[1]       ? "CRLF"
                                                                  : "CR")
                                            << ", block " << block);
            HexAddressState state;
            const ImageFile image = convertFile(joined(lines, ending), state, block);
            EXPECT_TRUE(std::equal(image.bytes().begin(), image.bytes().end(), expected.bytes().begin()));
            EXPECT_EQ(state.SegmentDigit, memoState.SegmentDigit);
            EXPECT_EQ(state.LinearDigit, memoState.LinearDigit);
        }
    }
}

TEST_F(IntelHexReaderTest, LastLineWithoutLineEndIsRead)
{
    HexAddressState state;
    // A 5-byte block ends reads inside the last line, which has no line end.
    ImageFile image = convertFile(dataLine(0x0004, {0x77}) + "\n" + EndLine, state, 5);
    EXPECT_EQ(image.bytes()[4], 0x77);
}

TEST_F(IntelHexReaderTest, CtrlZEndsTheTextFile)
{
    HexAddressState state;
    ImageFile image =
        convertFile(dataLine(0x0004, {0x77}) + "\r\n" + EndLine + "\x1A\r\n:0X000000\r\n", state);
    EXPECT_EQ(image.bytes()[4], 0x77);
}

// Only the start of a line is looked at, however long it is.
TEST_F(IntelHexReaderTest, VeryLongLinesAreReadByTheirStart)
{
    const Lines lines = {dataLine(0x0001, {0x31}) + std::string(5000, ' '), ":00000003" + std::string(5000, 'x'),
                         std::string(3000, ' '), dataLine(0x0002, {0x32}), EndLine};
    // Blocks shorter than the lines split each long line across many reads.
    for (std::size_t block : {64, 4096, 1 << 20}) {
        SCOPED_TRACE(block);
        HexAddressState state;
        // The start address record's checksum lies in its run of x's.
        ImageFile image = convertFile(joined(lines, "\n"), state, block, SoftwareBlockCount, {.force = true});
        EXPECT_EQ(image.bytes()[1], 0x31);
        EXPECT_EQ(image.bytes()[2], 0x32);
    }
}

TEST_F(IntelHexReaderTest, MalformedLinesNameFileLineAndFault)
{
    struct Case {
        std::string line;
        std::string description;
    };
    // Positions count from 1, with ':' first. The record type ends at position 9. Byte count 10,
    // which is 16 bytes, needs 9 + 32 = 41 characters before the checksum, and FF needs 9 + 510 =
    // 519. A segment record's digit sits at position 10, and a linear record's at 12.
    const Case cases[] = {
        {":G1000000", "byte count 'G1' is not hexadecimal"},
        {" :10000000AA", "line does not begin with ':'"},
        {"10000000AA", "line does not begin with ':'"},
        {"hello world", "line does not begin with ':'"},
        {"\x1B:00000001FF", "line does not begin with ':'"},
        {":1\x01"
         "000000",
         "byte count '1\\x01' is not hexadecimal"},
        {":0212G400AABB00", "address '12G4' is not hexadecimal"},
        {":0300000001ZZ0300", "data byte 2 'ZZ' is not hexadecimal"},
        {":03000000010 0300", "data byte 2 '0 ' is not hexadecimal"},
        {":10000000010203", "line is too short for its byte count '10': 15 characters, 41 needed"},
        {":FF000000" + std::string(500, '0'), "line is too short for its byte count 'FF': 509 characters, 519 needed"},
        {":02000000" + std::string(1100, ' ') + "AABB", "data byte 1 '  ' is not hexadecimal"},
        {":0000", "line is too short (5 characters): the record type is at position 9"},
        {":", "line is too short (1 character): the record type is at position 9"},
        {":02000002G000EC", "segment digit 'G' is not hexadecimal"},
        {":00000002", "line is too short (9 characters): the segment digit is at position 10"},
        {":0200000400X0EA", "linear digit 'X' is not hexadecimal"},
        {":020000040 ", "line is too short (10 characters): the linear digit is at position 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // The faulty line is line 4: blank lines count.
        const Lines lines = {dataLine(0, {1}), "", "  ", c.line, EndLine};
        // The memo's error is kept so that its separate fields can be checked.
        std::optional<HexError> fromMemo;
        HexAddressState state;
        try {
            convertMemo(lines, state);
        } catch (const HexError& error) {
            fromMemo = error;
        }
        ASSERT_TRUE(fromMemo);
        EXPECT_EQ(std::string(fromMemo->what()), "MemoTest line 4: " + c.description);
        EXPECT_EQ(fromMemo->fileName, "MemoTest");
        EXPECT_EQ(fromMemo->lineNumber, 4);
        EXPECT_EQ(fromMemo->description, c.description);
        // Block size 1 puts every CR at a block's end, apart from its LF.
        for (std::size_t block : {1, 3, 1 << 20}) {
            SCOPED_TRACE(block);
            try {
                convertFile(joined(lines, "\r\n"), state, block);
                ADD_FAILURE() << "no error";
            } catch (const HexError& error) {
                EXPECT_EQ(std::string(error.what()), dir.path("input.h86") + " line 4: " + c.description);
            }
        }
    }
}

TEST_F(IntelHexReaderTest, FailedConversionRemovesTheImage)
{
    struct Case {
        const char* name;
        std::string inputPath;
        std::string message;
    };
    // The second line's byte count 0X is not hexadecimal.
    writeFile(dir.path("bad.h86"), dataLine(0, {1}) + "\n:0X000000\n");
    const Case cases[] = {
        {"malformed line", dir.path("bad.h86"), dir.path("bad.h86") + " line 2: byte count '0X' is not hexadecimal"},
        {"missing input", dir.path("none.h86"), "Cannot open " + dir.path("none.h86") + ": No such file or directory"},
        {"directory as input", dir.dir(), "Cannot open " + dir.dir() + ": it is a directory, not a file"},
        {"no data record", dir.path("end.h86"),
         "Cannot use " + dir.path("end.h86") + ": it holds no data for the unit (no data record)"},
    };
    writeFile(dir.path("end.h86"), EndLine + "\n");
    const std::string imagePath = dir.path("out.BIN");
    // An image of an earlier conversion stays as it was.
    const Bytes earlier = randomBytes(1000, 8);
    // An earlier image stands at the output path, and each failed conversion must leave it as it
    // was.
    writeFile(imagePath, earlier);
    // The names are listed once beforehand, so any extra or temporary file would show.
    const auto names = directoryNames(dir.dir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageFile image = CreateImageFile(imagePath, SoftwareBlockCount);
        HexAddressState state;
        try {
            ReadIntelHex(HexTextFile{c.inputPath}, state, image);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        // Closing after a failed conversion does not write the erased image over the earlier one.
        image.close();
        EXPECT_EQ(readFile(imagePath), earlier);
        EXPECT_EQ(directoryNames(dir.dir()), names);
    }
}

// Text that holds no data for the unit is refused rather than giving an
// erased image: by its first line that is not a record, else once read.
TEST_F(IntelHexReaderTest, SourceWithoutDataIsRefused)
{
    struct Case {
        const char* name;
        Lines lines;
        int badLine; // 0: refused once read
    };
    const Case cases[] = {
        {"plain text", {"hello world"}, 1},
        {"text after records", {dataLine(0, {1}), "", "see notes.txt", EndLine}, 3},
        {"end record alone", {EndLine}, 0},
        {"nothing", {}, 0},
        {"blank lines", {"", "   "}, 0},
        {"address records alone", {addressLine(2, "1000"), addressLine(4, "0010"), EndLine}, 0},
        {"data only after the end record", {EndLine, dataLine(0, {1})}, 0},
        {"start address alone", {":0400000300001234B3", EndLine}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(fromFile ? "file" : "memo");
            const std::string name = sourceName(fromFile);
            HexAddressState state;
            try {
                convertLines(fromFile, c.lines, state, {}, nullptr, "\n");
                ADD_FAILURE() << "accepted";
            } catch (const HexError& error) {
                EXPECT_EQ(c.badLine, error.lineNumber);
                EXPECT_EQ(std::string(error.what()),
                          name + " line " + std::to_string(c.badLine) + ": line does not begin with ':'");
            } catch (const FileError& error) {
                EXPECT_EQ(c.badLine, 0);
                EXPECT_EQ(std::string(error.what()),
                          "Cannot use " + name + ": it holds no data for the unit (no data record)");
            }
            for (const std::string& left : directoryNames(dir.dir()))
                EXPECT_EQ(left, "input.h86"); // no image, finished or temporary
        }
    }
}

TEST_F(IntelHexReaderTest, WriteDataRecordUsesTheGivenDigits)
{
    ImageFile image = CreateImageFile(dir.path("image.BIN"), SoftwareBlockCount);
    // Segment digit 2 and linear digit 1 place address 0x0100 at 0x120100.
    HexAddressState state{"2", "1"};
    WriteDataRecord(dataLine(0x0100, {9, 8}), state, image);
    EXPECT_EQ(image.bytes()[0x120100], 9);
    EXPECT_EQ(image.bytes()[0x120101], 8);
    // The 9-character line is too short for its byte count 01, so it throws a HexError named for
    // the given file and line.
    EXPECT_THROW(WriteDataRecord(":01000000", state, image, "f.h86", 3), HexError);
}

} // namespace
} // namespace firmware::test
