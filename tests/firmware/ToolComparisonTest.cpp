// The reader against objcopy and srec_cat, on files those tools write, kept
// to the addressing where the reader's digit rules and the Intel HEX standard
// agree: no extended records, extended segment values N000, extended linear
// values 0000 and 0010.

#include "TestFiles.h"

#include "firmware/IntelHexReader.h"
#include "tests/support/ChildProcess.h"
#include "tools/FindProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace firmware::test {
namespace {

// A run of random bytes that the tool places at address, with size counted in bytes.
struct Chunk {
    std::uint32_t address;
    std::size_t size;
};

class ToolComparisonTest : public ::testing::Test {
protected:
    // GTEST_SKIP returns only from this helper, so each caller checks IsSkipped before going on.
    void requireTool(const char* name, std::string& path)
    {
        path = findProgram(name);
        if (path.empty())
            GTEST_SKIP() << name << " is not installed";
    }

    // A nonzero exit status records a fatal failure with the tool's output. FAIL returns only from
    // run, so callers check HasFatalFailure after their run calls.
    void run(const std::vector<std::string>& arguments)
    {
        ChildProcess tool(arguments);
        const int status = tool.wait(60'000);
        if (status != 0)
            FAIL() << arguments[0] << " exited with " << status << ": " << tool.text();
    }

    // The reader's 4 MiB image of the file.
    Bytes convert(const std::string& hexPath)
    {
        // SoftwareBlockCount blocks make the 4 MiB image, and a new HexAddressState is made for
        // each conversion.
        ImageFile image = CreateImageFile(dir.path("reader.BIN"), SoftwareBlockCount);
        HexAddressState state;
        ReadIntelHex(HexTextFile{hexPath}, state, image);
        return Bytes(image.bytes().begin(), image.bytes().end());
    }

    TempDir dir;
};

TEST_F(ToolComparisonTest, ObjcopyFilesGiveObjcopyImages)
{
    std::string objcopy;
    requireTool("objcopy", objcopy);
    if (IsSkipped())
        return;
    // The cases cross the 64 KiB boundaries at 0x10000 and 0x100000. The last case, 0x110000 bytes
    // from 0, reaches past the 16-bit address field, so the HEX file needs address records.
    const Chunk cases[] = {
        {0x000000, 1000},    {0x001234, 5000},    {0x00FFF0, 300},    {0x02FFF8, 70000},
        {0x0FFF00, 0x10000}, {0x100000, 0x10000}, {0x100001, 0xFFFF}, {0x000000, 0x110000},
    };
    // Each case gets its own seed, from 101 upwards.
    unsigned seed = 100;
    for (const Chunk& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "address 0x" << c.address << ", size 0x" << c.size);
        const Bytes data = randomBytes(c.size, ++seed);
        writeFile(dir.path("in.bin"), data);
        char change[32];
        // --change-addresses moves the binary input, which starts at 0, to c.address.
        std::snprintf(change, sizeof change, "0x%X", c.address);
        run({objcopy, "-I", "binary", "-O", "ihex", "--change-addresses", change, dir.path("in.bin"),
             dir.path("out.hex")});
        // Converting back gives a reference that starts at the lowest address in the file, so it
        // must equal the data itself.
        run({objcopy, "-I", "ihex", "-O", "binary", "--gap-fill", "0xFF", dir.path("out.hex"), dir.path("ref.bin")});
        if (HasFatalFailure())
            return;

        const Bytes image = convert(dir.path("out.hex"));
        const Bytes reference = readFile(dir.path("ref.bin")); // starts at the lowest address
        ASSERT_EQ(reference, data);
        // The reader must place the data at c.address in its image.
        EXPECT_TRUE(std::equal(reference.begin(), reference.end(), image.begin() + c.address));
        // Every byte outside the data must be 0xFF. For example, a 0x400000-byte image with 1000
        // data bytes, 4 of them 0xFF, must hold 0x400000 - 1000 + 4 bytes of 0xFF.
        EXPECT_EQ(std::count(image.begin(), image.end(), 0xFF) + static_cast<long>(c.size),
                  static_cast<long>(image.size()) + std::count(data.begin(), data.end(), 0xFF));
    }
}

TEST_F(ToolComparisonTest, SrecCatFilesGiveSrecCatImages)
{
    std::string srecCat;
    requireTool("srec_cat", srecCat);
    if (IsSkipped())
        return;
    struct Case {
        const char* addressLength; // 3: extended segment records, 4: extended linear
        const char* blockSize;
        std::vector<Chunk> chunks;
    };
    // Within each case the chunks ascend and do not overlap. The block size is the number of data
    // bytes per record that srec_cat writes, and block size 1 splits the chunk at 0x3FFFE across
    // 0x40000.
    const Case cases[] = {
        {"4", "16", {{0x0000, 100}, {0x7F80, 0x80}, {0xFFF0, 0x10}}},
        {"4", "32", {{0x0020, 10}, {0x100010, 300}, {0x10FF00, 0x100}}},
        {"4", "255", {{0x100000, 0x10000}}},
        {"3", "16", {{0x1FFF8, 300}, {0x50000, 4096}, {0xFFF00, 0x100}}},
        {"3", "255", {{0x00000, 0x30000}, {0xE0010, 77}}},
        {"3", "1", {{0x3FFFE, 4}}},
    };
    unsigned seed = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "address length " << c.addressLength << ", block size " << c.blockSize);
        std::vector<std::string> arguments = {srecCat};
        // Each chunk goes into its own binary file, and -offset places it, so srec_cat merges all
        // of them into one HEX file.
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            const std::string input = dir.path("chunk" + std::to_string(i) + ".bin");
            writeFile(input, randomBytes(c.chunks[i].size, ++seed));
            arguments.insert(arguments.end(), {input, "-binary", "-offset", std::to_string(c.chunks[i].address)});
        }
        arguments.insert(arguments.end(),
                         {"-o", dir.path("out.hex"), "-intel", "-address-length=" + std::string(c.addressLength),
                          "-Output_Block_Size", c.blockSize});
        run(arguments);
        // Filling 0xFF from 0 to 0x400000 makes the reference the size of the reader's image, so
        // the two compare whole.
        run({srecCat, dir.path("out.hex"), "-intel", "-fill", "0xFF", "0", "0x400000", "-o", dir.path("ref.bin"),
             "-binary"});
        if (HasFatalFailure())
            return;

        const Bytes image = convert(dir.path("out.hex"));
        const Bytes reference = readFile(dir.path("ref.bin"));
        ASSERT_EQ(reference.size(), image.size());
        EXPECT_TRUE(reference == image);
    }
}

// For other extended values the digit rules decide, and the reader departs
// from the standard placement that srec_cat shows.
TEST_F(ToolComparisonTest, OtherExtendedValuesFollowTheDigitRules)
{
    std::string srecCat;
    requireTool("srec_cat", srecCat);
    if (IsSkipped())
        return;
    struct Case {
        const char* name;
        std::string addressRecord;
        std::uint32_t readerOffset;
        std::uint32_t standardOffset;
    };
    // standardOffset is the standard base plus 0x2345. Linear 0001 gives 0x10000 + 0x2345 =
    // 0x12345, and segment 1234 gives 0x1234 * 16 = 0x12340 + 0x2345 = 0x14685. readerOffset is
    // where the reader's digit rules put the data.
    const Case cases[] = {
        {"linear 0001", addressLine(4, "0001"), 0x2345, 0x12345},
        {"linear 0011", addressLine(4, "0011"), 0x102345, 0x112345},
        {"segment 1234", addressLine(2, "1234"), 0x12345, 0x14685},
        {"segment 0100", addressLine(2, "0100"), 0x2345, 0x3345},
    };
    // The same 16 bytes serve every case.
    const Bytes data = randomBytes(16, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.path("in.hex"), c.addressRecord + "\n" + dataLine(0x2345, data) + "\n" + EndLine + "\n");
        // Without -fill, the reference starts at address 0 and ends at the last data byte, which
        // is why its size is checked below.
        run({srecCat, dir.path("in.hex"), "-intel", "-o", dir.path("ref.bin"), "-binary"});
        if (HasFatalFailure())
            return;
        const Bytes reference = readFile(dir.path("ref.bin")); // starts at address 0
        ASSERT_EQ(reference.size(), c.standardOffset + data.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), reference.begin() + c.standardOffset));

        const Bytes image = convert(dir.path("in.hex"));
        EXPECT_TRUE(std::equal(data.begin(), data.end(), image.begin() + c.readerOffset));
        // The standard placement stays erased in the reader's image.
        EXPECT_EQ(image[c.standardOffset], 0xFF);
    }
}

} // namespace
} // namespace firmware::test
