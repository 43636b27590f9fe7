// The one way the program opens its files: what each kind of name gives for
// reading, for appending and as a settings file. None of them waits.

#include "common/SafeFile.h"
#include "tests/support/Platform.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string Missing = "No such file or directory";
const std::string Link = "it is a symbolic link, which is not written through";
const std::string Device = "it is a device, not a file";

struct Case {
    const char* name;
    std::string path;
    std::string reading;   // failure; empty: opened
    std::string appending; // failure; empty: opened
};

class SafeFileTest : public ::testing::Test {
protected:
    SafeFileTest()
    {
        fs::create_directory(dir.file("folder"));
        dir.write("plain", "2,38400\r\n");
    }

    // Each case opened for reading, as a settings file and for appending.
    void expectOpened(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const common::OpenedFile reading = common::openForReading(c.path);
            EXPECT_EQ(reading.failure, c.reading);
            EXPECT_EQ(reading.ok(), c.reading.empty());
            const common::SmallFile settings = common::readSmallFile(c.path);
            EXPECT_EQ(settings.failure, c.reading);
            EXPECT_EQ(settings.missing(), c.reading == Missing || c.reading == "Not a directory");
            if (c.reading.empty()) {
                EXPECT_EQ(settings.text, "2,38400\r\n");
            }
            const common::OpenedFile appending = common::openForAppending(c.path);
            EXPECT_EQ(appending.failure, c.appending);
            EXPECT_EQ(appending.ok(), c.appending.empty());
        }
    }

    TempDir dir;
};

TEST_F(SafeFileTest, EveryKindOfName)
{
    std::vector<Case> cases = {
        {"regular file", dir.file("plain"), "", ""},
        {"missing file", dir.file("new"), Missing, ""},
        {"directory", dir.file("folder"), "it is a directory, not a file", "it is a directory, not a file"},
        {"device", platform::nullDevice(), Device, Device},
        {"missing folder", dir.file("none/x"), Missing, Missing},
        {"below a file", dir.file("plain/x"), "Not a directory", "Not a directory"},
    };
    if (platform::makeFifo(dir.file("fifo")))
        cases.push_back({"FIFO", dir.file("fifo"), "it is a FIFO, not a file", "it is a FIFO, not a file"});
    if (platform::makeSymlink(dir.file("plain"), dir.file("link")))
        cases.push_back({"link to a file", dir.file("link"), "", Link});
    if (platform::makeSymlink(dir.file("none"), dir.file("dangling")))
        cases.push_back({"dangling link", dir.file("dangling"), Missing, Link});
    expectOpened(cases);
    // Only the missing regular name was made; the link led nowhere new.
    EXPECT_TRUE(dir.exists("new"));
    EXPECT_FALSE(dir.exists("none"));
    EXPECT_EQ(dir.read("plain"), "2,38400\r\n");
}

// Windows keeps these names for its devices in every folder: a file of that
// name is refused, however it is written, before anything is opened.
TEST_F(SafeFileTest, ReservedDeviceNamesAreRefusedOnWindows)
{
    SKIP_UNLESS_WINDOWS("the names are free elsewhere");
    std::vector<Case> cases;
    for (const std::string name : {"CON", "nul.txt", "COM1.h86", "lpt9", "AUX.bin", "prn. ", "Nul:"})
        cases.push_back({"reserved", dir.file(name), Device, Device});
    cases.push_back({"reserved in a folder", dir.path() + "folder\\AUX.bin", Device, Device});
    expectOpened(cases);
    EXPECT_EQ(fs::directory_iterator(fs::path(dir.file("folder"))), fs::directory_iterator());
}

TEST_F(SafeFileTest, SettingsFileIsReadUpToItsLimit)
{
    struct SizeCase {
        std::size_t size;
        bool read;
    };
    for (const SizeCase c : {SizeCase{0, true}, SizeCase{common::SettingsFileMax, true},
                             SizeCase{common::SettingsFileMax + 1, false}, SizeCase{8 * 1024 * 1024, false}}) {
        SCOPED_TRACE(c.size);
        dir.write("big", std::string(c.size, 'x'));
        const common::SmallFile file = common::readSmallFile(dir.file("big"));
        EXPECT_EQ(file.ok(), c.read);
        EXPECT_FALSE(file.missing());
        EXPECT_EQ(file.text.size(), c.read ? c.size : 0u);
        if (!c.read) {
            EXPECT_EQ(file.failure, "it is larger than 4096 bytes, too large for a settings file");
        }
    }
}

TEST_F(SafeFileTest, AppendedFileIsOpenForWritingAtItsEnd)
{
    common::OpenedFile file = common::openForAppending(dir.file("plain"));
    ASSERT_TRUE(file.ok());
    // Binary everywhere: a line feed stays one byte.
    EXPECT_EQ(common::writeSome(file.fd.get(), "x\n", 2), 2);
    EXPECT_EQ(common::roomToWrite(file.fd.get()), "");
    file.fd.reset();
    EXPECT_EQ(dir.read("plain"), "2,38400\r\nx\n");
}

} // namespace
