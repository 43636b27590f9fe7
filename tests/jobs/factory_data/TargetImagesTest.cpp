// Checks the target data built into the program against what the factory job
// and the unit-side programs need from it.

#include "HexImageReader.h"
#include "jobs/factory/TargetImages.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using hextest::HexRecord;
using hextest::Range;
using Lines = const std::vector<std::string>& (*)();

// The expected make-up of one built-in hex image. lineCount counts every line, including the
// address and end records; dataBytes counts only the bytes in data records; ranges are the
// inclusive absolute spans after loading.
struct ImageShape {
    const char* name;
    // The function that returns the image's lines.
    Lines lines;
    std::size_t lineCount;
    std::size_t dataBytes;
    // Every record that is neither a data record nor an end record, with its zero-based line
    // index.
    std::vector<std::pair<std::size_t, std::string>> addressRecords; // line index, line
    std::map<std::size_t, int> dataRecordSizes;                      // bytes -> records
    // Data records that are not 16 bytes long, with their zero-based line index.
    std::vector<std::pair<std::size_t, std::size_t>> shortRecords;   // line index, bytes
    std::vector<Range> ranges;
};

// Lets gtest print a case by its name in failure messages and test names.
void PrintTo(const ImageShape& c, std::ostream* os)
{
    *os << c.name;
}

// The numbers agree with each other. MemoFlshCode has 349 records of 16 bytes and one of 14, so
// 349 × 16 + 14 = 5598 data bytes, and its 350 data lines plus one address record and one end
// record make 352 lines. MemoBoot has 158 × 16 + 12 + 4 = 2544 bytes in 160 data lines, and with 2
// address records and 1 end record that makes 163 lines.
const std::vector<ImageShape> imageShapes{
    {"MemoBoot",
     bootstrap::MemoBoot,
     163,
     2544,
     {{0, ":020000040000FA"}, {2, ":020000040008F2"}},
     {{12, 1}, {16, 158}, {4, 1}},
     {{1, 12}, {161, 4}},
     {{0x000000, 0x00000B}, {0x080000, 0x0809E3}}},
    {"MemoFlshCode",
     bootstrap::MemoFlshCode,
     352,
     5598,
     {{0, ":020000020000FC"}},
     {{16, 349}, {14, 1}},
     {{350, 14}},
     {{0x0000, 0x145F}, {0x8000, 0x80BF}, {0x8100, 0x811F}, {0x8200, 0x829D}}},
    {"MemoConvFlash",
     bootstrap::MemoConvFlash,
     334,
     5310,
     {{0, ":020000020000FC"}},
     {{16, 331}, {14, 1}},
     {{332, 14}},
     {{0x0000, 0x00BF}, {0x0110, 0x034F}, {0x0400, 0x144F}, {0x8000, 0x80BF}, {0x8110, 0x811F}, {0x8200, 0x829D}}},
};

class ImageShapeTest : public testing::TestWithParam<ImageShape> {};

TEST_P(ImageShapeTest, EveryLineIsAnUpperCaseRecordWithCorrectChecksum)
{
    const auto& lines = GetParam().lines();
    // The line count is asserted first, so a wrong count stops the test before any per-line checks
    // run.
    ASSERT_EQ(lines.size(), GetParam().lineCount);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + lines[i]);
        // 43 characters is the length of a full 16-byte data record, so no line may hold more data
        // than that.
        EXPECT_LE(lines[i].size(), 43u);
        const auto record = hextest::parseRecord(lines[i]);
        ASSERT_TRUE(record.has_value());
        EXPECT_TRUE(record->checksumOk);
    }
}

TEST_P(ImageShapeTest, EndRecordIsTheLastLineAndOnlyThere)
{
    const auto& lines = GetParam().lines();
    ASSERT_FALSE(lines.empty());
    // Characters 7 and 8 are the record type; every line before the last must have a type other
    // than 01, and the last must be exactly this end line.
    EXPECT_EQ(lines.back(), ":00000001FF");
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_NE(lines[i].substr(7, 2), "01") << "line " << i + 1;
}

TEST_P(ImageShapeTest, RecordMakeUp)
{
    const ImageShape& shape = GetParam();
    const auto& lines = shape.lines();
    // Rebuilds the shape from the lines themselves; end records are skipped, and every other
    // non-data type is counted as an address record.
    std::vector<std::pair<std::size_t, std::string>> addressRecords;
    std::map<std::size_t, int> dataRecordSizes;
    std::vector<std::pair<std::size_t, std::size_t>> shortRecords;
    std::size_t dataBytes = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto record = hextest::parseRecord(lines[i]);
        ASSERT_TRUE(record.has_value()) << lines[i];
        if (record->type == 0x00) {
            ++dataRecordSizes[record->data.size()];
            if (record->data.size() != 16)
                shortRecords.emplace_back(i, record->data.size());
            dataBytes += record->data.size();
        } else if (record->type != 0x01) {
            addressRecords.emplace_back(i, lines[i]);
        }
    }
    EXPECT_EQ(addressRecords, shape.addressRecords);
    EXPECT_EQ(dataRecordSizes, shape.dataRecordSizes);
    EXPECT_EQ(shortRecords, shape.shortRecords);
    EXPECT_EQ(dataBytes, shape.dataBytes);
}

TEST_P(ImageShapeTest, LoadAddressRanges)
{
    const auto image = hextest::loadImage(GetParam().lines());
    // The streamed message is evaluated only when the expectation fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(image.errors.empty()) << image.errors.front();
    EXPECT_EQ(hextest::rangesOf(image.bytes), GetParam().ranges);
    // A byte count equal to dataBytes shows that no overlapping byte was dropped during loading.
    EXPECT_EQ(image.bytes.size(), GetParam().dataBytes);
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, ImageShapeTest, testing::ValuesIn(imageShapes), CaseName());

// A text the unit sends or compares is held as a whole zero-terminated string.
bool holdsZeroTerminated(const hextest::ByteMap& bytes, const std::string& text)
{
    // The zero bytes on both sides require the text to be a whole string, not part of a longer
    // one. A text at the very start of a run, or one split by an address gap, is not found.
    const std::string needle = std::string(1, '\0') + text + '\0';
    const auto runs = hextest::contiguousRuns(bytes);
    return std::any_of(runs.begin(), runs.end(),
                       [&](const std::string& run) { return run.find(needle) != std::string::npos; });
}

// A plain substring search, used to show that a text is absent even as a fragment.
bool holdsAnywhere(const hextest::ByteMap& bytes, const std::string& text)
{
    const auto runs = hextest::contiguousRuns(bytes);
    return std::any_of(runs.begin(), runs.end(),
                       [&](const std::string& run) { return run.find(text) != std::string::npos; });
}

struct UnitText {
    const char* text; // without its terminating CR
    // Whether a '\r' follows the text in the stored string.
    bool withCR;
    // Whether the boot image must hold the text; if not, the boot image must lack it.
    bool inBootImage;
    // Whether both flash images must hold the text; if not, they must lack it.
    bool inFlashImages;
};

const UnitText unitTexts[] = {
    {"READY", true, true, true},
    {"GO", true, true, true},
    {"ERASING...", true, true, true},
    {"ERASE COMPLETE", true, true, true},
    {"ERASE ERROR: ", false, true, true},
    {"ERASE BLOCK TIMEOUT: ", false, true, true},
    {"SEND BLOCK", true, true, true},
    {"RESEND BLOCK", true, true, true},
    {"UPLOAD COMPLETE. PLEASE CYCLE POWER.", true, true, true},
    {"UPLOAD FAILED", true, true, true},
    {"INVALID START", true, true, true},
    {"BLOCK BASE INDEX: ", false, true, false},
    {"THANK YOU", true, true, true},
    {"I'm in User_Main.  FLASHCODE VER 2.0", true, false, true},
    {"The lights are ON...", true, false, true},
    {"But, Nobody is Home.", true, false, true},
};

TEST(UnitTexts, EachImageHoldsExactlyItsTexts)
{
    const struct {
        const char* name;
        Lines lines;
        bool isBootImage;
    } images[] = {
        {"MemoBoot", bootstrap::MemoBoot, true},
        {"MemoFlshCode", bootstrap::MemoFlshCode, false},
        {"MemoConvFlash", bootstrap::MemoConvFlash, false},
    };
    for (const auto& image : images) {
        const auto bytes = hextest::loadImage(image.lines()).bytes;
        for (const UnitText& t : unitTexts) {
            SCOPED_TRACE(std::string(image.name) + ": \"" + t.text + "\"");
            // A wanted text must appear zero-terminated, with its CR when withCR is set; an
            // unwanted text must not appear at all, and it is searched for without the CR.
            const bool wanted = image.isBootImage ? t.inBootImage : t.inFlashImages;
            if (wanted)
                EXPECT_TRUE(holdsZeroTerminated(bytes, std::string(t.text) + (t.withCR ? "\r" : "")));
            else
                EXPECT_FALSE(holdsAnywhere(bytes, t.text));
        }
        // No image may hold "UPLOAD DONE" in any form.
        EXPECT_FALSE(holdsAnywhere(bytes, "UPLOAD DONE")) << image.name;
    }
}

// Loader 2 answers each bootstrap command with one byte; the expected byte
// follows from the record's checksum C and its type character.
TEST(BootstrapReplies, NoRecordExpectsAZeroByte)
{
    const auto& lines = bootstrap::MemoBoot();
    std::vector<unsigned> addressReplies;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        ASSERT_GE(line.size(), 11u);
        // c is the record's last two hex digits, its checksum.
        const unsigned c = static_cast<unsigned>(std::stoul(line.substr(line.size() - 2), nullptr, 16));
        unsigned reply = c;
        // Only the second type digit is examined; types 00 and 01 expect c itself as the reply.
        switch (line[8]) {
        case '0':
        case '1': break;
        case '4':
            // For example, the first address line ends in FA, so it expects (0xFA + 2) % 256 =
            // 0xFC.
            reply = (c + 2) % 256;
            addressReplies.push_back(reply);
            break;
        default: FAIL() << "record type the bootstrap sender cannot translate";
        }
        // No record, of any type, may expect a zero reply byte.
        EXPECT_NE(reply, 0u);
    }
    EXPECT_EQ(addressReplies, (std::vector<unsigned>{0xFC, 0xF4}));
}

TEST(BootstrapReplies, SecondLineIsTheTwelveByteRecordAtZero)
{
    // at() throws if the image has fewer than two lines.
    const auto record = hextest::parseRecord(bootstrap::MemoBoot().at(1));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->type, 0x00u);
    EXPECT_EQ(record->address, 0x0000u);
    EXPECT_EQ(record->data.size(), 12u);
}

struct FactoryCase {
    const char* name;
    Lines lines;
    const char* trailer;
};

void PrintTo(const FactoryCase& c, std::ostream* os)
{
    *os << c.name;
}

class FactoryUploadTest : public testing::TestWithParam<FactoryCase> {};

TEST_P(FactoryUploadTest, FortyFiveRecordsAndTrailer)
{
    const auto records = hextest::factoryUploadRecords(hextest::loadImage(GetParam().lines()).bytes);
    // Blocks whose loaded bytes are all 0xFF drop out of the count. The last block starts at
    // 0x8280, the block holding the end of the final range 0x8200-0x829D.
    ASSERT_EQ(records.addressTexts.size(), 45u);
    EXPECT_EQ(records.addressTexts.front(), "000000");
    EXPECT_EQ(records.addressTexts.back(), "008280");
    // The trailer is the sum over the whole 0xFF-filled image, blank blocks included.
    EXPECT_EQ(records.trailer, GetParam().trailer);
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, FactoryUploadTest,
                         testing::Values(FactoryCase{"MemoFlshCode", bootstrap::MemoFlshCode, "4CE9"},
                                         FactoryCase{"MemoConvFlash", bootstrap::MemoConvFlash, "5F9B"}),
                         CaseName());

class ConversionImageTest : public testing::Test {
protected:
    // Each test starts with freshly loaded byte maps of both flash images.
    hextest::ByteMap flash = hextest::loadImage(bootstrap::MemoFlshCode()).bytes;
    hextest::ByteMap conversion = hextest::loadImage(bootstrap::MemoConvFlash()).bytes;
};

TEST_F(ConversionImageTest, LacksTheFlashCodesOptionalParts)
{
    // Each range here lies in a gap between the conversion image's ranges and inside the flash
    // code's ranges; every address in it must be present in the flash code and absent from the
    // conversion image.
    const Range lacking[] = {{0x00C0, 0x010F}, {0x0350, 0x03FF}, {0x1450, 0x145F}, {0x8100, 0x810F}};
    for (const Range& range : lacking) {
        for (std::uint32_t a = range.first; a <= range.last; ++a) {
            EXPECT_TRUE(flash.count(a)) << std::hex << a;
            EXPECT_FALSE(conversion.count(a)) << std::hex << a;
        }
    }
}

TEST_F(ConversionImageTest, HasDataOnlyWhereTheFlashCodeHasAndDiffersInMostOfIt)
{
    std::size_t differing = 0;
    for (const auto& [address, value] : conversion) {
        const auto it = flash.find(address);
        ASSERT_NE(it, flash.end()) << std::hex << address;
        differing += it->second != value;
    }
    // More than half the conversion bytes must differ from the flash code, but not all of them;
    // with 5310 bytes, that means 2656 to 5309 differing bytes.
    EXPECT_GT(differing * 2, conversion.size());
    EXPECT_LT(differing, conversion.size()); // a variant, not an unrelated program
}

bool isUpperHex(const std::string& text)
{
    // Casting to unsigned char keeps isdigit defined for negative char values; lower-case digits
    // fail the check.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F');
    });
}

TEST(Loaders, LoaderOneIsTheFixedFirstStage)
{
    const auto& texts = bootstrap::Loader1Texts();
    EXPECT_EQ(texts[0], "E6582200E6F1AB00E6F260FA7EB79AB7FE70A402B2FE0821A0119DF8");
    EXPECT_EQ(texts[1], "EA0060FA");
    // The two texts together are 64 hex digits, which is 32 bytes.
    EXPECT_EQ((texts[0] + texts[1]).size(), 64u);
}

TEST(Loaders, LoaderTwoPiecesHoldOneHundredSeventyTwoBytes)
{
    const auto& texts = bootstrap::Loader2Texts();
    // Loader 2 comes as three pieces of two texts each. Their 112, 112 and 120 digits add up to
    // 344 digits, which is 172 bytes.
    const std::size_t pieceDigits[] = {112, 112, 120};
    std::size_t total = 0;
    for (std::size_t piece = 0; piece < 3; ++piece) {
        const std::string joined = texts[2 * piece] + texts[2 * piece + 1];
        EXPECT_TRUE(isUpperHex(texts[2 * piece]) && isUpperHex(texts[2 * piece + 1])) << piece;
        EXPECT_EQ(joined.size(), pieceDigits[piece]) << piece;
        total += joined.size();
    }
    EXPECT_EQ(total, 344u);
}

} // namespace
