// The firmware file's own fingerprint: known digests, files read in many
// pieces, and files that cannot be read named as such.

#include "TestFiles.h"

#include "firmware/FileError.h"
#include "firmware/FileSha256.h"

#include <gtest/gtest.h>

#include <string>

namespace firmware::test {
namespace {

TEST(FileSha256Test, KnownDigests)
{
    // Longer than one read, so the pieces are joined as one stream.
    std::string long_;
    for (int i = 0; i < 200000; ++i)
        long_ += static_cast<char>((i * 7 + 3) & 0xFF);
    struct Case {
        const char* name;
        std::string content;
        const char* digest;
    };
    TempDir dir;
    for (const Case& c : {Case{"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
                          Case{"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
                          Case{"long", long_, "ec0ebf98b6f2954bf0f7b839402b1ba245996c39d18e155414e91a2b4353c157"}}) {
        writeFile(dir.path(c.name), c.content);
        EXPECT_EQ(FileSha256(dir.path(c.name)), c.digest) << c.name;
    }
}

// The records' 16-bit sum cannot tell two bytes swapped; the digest can.
TEST(FileSha256Test, TellsApartWhatTheChecksumCannot)
{
    TempDir dir;
    writeFile(dir.path("a"), std::string("\x01\x02\x03\x04", 4));
    writeFile(dir.path("b"), std::string("\x02\x01\x03\x04", 4));
    EXPECT_NE(FileSha256(dir.path("a")), FileSha256(dir.path("b")));
}

TEST(FileSha256Test, AFileThatCannotBeReadIsNamed)
{
    TempDir dir;
    try {
        FileSha256(dir.path("missing.h86"));
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("missing.h86"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace firmware::test
