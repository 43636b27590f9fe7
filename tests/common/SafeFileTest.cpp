// The one way the program opens its files: what each kind of name gives for
// reading, for appending and as a settings file. None of them waits.

#include "common/SafeFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class SafeFileTest : public ::testing::Test {
protected:
    SafeFileTest()
    {
        fs::create_directory(dir.file("folder"));
        mkfifo(dir.file("fifo").c_str(), 0600);
        dir.write("plain", "2,38400\r\n");
        fs::create_symlink(dir.file("plain"), dir.file("link"));
        fs::create_symlink(dir.file("none"), dir.file("dangling"));
    }

    TempDir dir;
};

TEST_F(SafeFileTest, EveryKindOfName)
{
    const std::string link = "it is a symbolic link, which is not written through";
    struct Case {
        const char* name;
        std::string path;
        std::string reading;   // failure; empty: opened
        std::string appending; // failure; empty: opened
    };
    const Case cases[] = {
        {"regular file", dir.file("plain"), "", ""},
        {"missing file", dir.file("new"), "No such file or directory", ""},
        {"link to a file", dir.file("link"), "", link},
        {"dangling link", dir.file("dangling"), "No such file or directory", link},
        {"directory", dir.file("folder"), "it is a directory, not a file", "it is a directory, not a file"},
        {"FIFO", dir.file("fifo"), "it is a FIFO, not a file", "it is a FIFO, not a file"},
        {"device", "/dev/null", "it is a device, not a file", "it is a device, not a file"},
        {"missing folder", dir.file("none/x"), "No such file or directory", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const common::OpenedFile reading = common::openForReading(c.path);
        EXPECT_EQ(reading.failure, c.reading);
        EXPECT_EQ(reading.ok(), c.reading.empty());
        const common::SmallFile settings = common::readSmallFile(c.path);
        EXPECT_EQ(settings.failure, c.reading);
        EXPECT_EQ(settings.missing(), c.reading == "No such file or directory");
        if (c.reading.empty()) {
            EXPECT_EQ(settings.text, "2,38400\r\n");
        }
        const common::OpenedFile appending = common::openForAppending(c.path);
        EXPECT_EQ(appending.failure, c.appending);
        EXPECT_EQ(appending.ok(), c.appending.empty());
    }
    // Only the missing regular name was made; the link led nowhere new.
    EXPECT_TRUE(dir.exists("new"));
    EXPECT_FALSE(dir.exists("none"));
    EXPECT_EQ(dir.read("plain"), "2,38400\r\n");
}

TEST_F(SafeFileTest, SettingsFileIsReadUpToItsLimit)
{
    struct Case {
        std::size_t size;
        bool read;
    };
    for (const Case c : {Case{0, true}, Case{common::SettingsFileMax, true}, Case{common::SettingsFileMax + 1, false},
                         Case{8 * 1024 * 1024, false}}) {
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
    EXPECT_EQ(::write(file.fd.get(), "x", 1), 1);
    EXPECT_EQ(common::roomToWrite(file.fd.get()), "");
    file.fd.reset();
    EXPECT_EQ(dir.read("plain"), "2,38400\r\nx");
}

} // namespace
