/*
 * Tests firmware::DataDirFile, which keeps one directory as the first line of a settings file in a
 * configuration directory and falls back to the home directory. Each test gets a fresh
 * QTemporaryDir holding a home and a config directory. The fixture builds the file object in a
 * member initializer, which runs before SetUp creates those directories. Reads and saves are
 * checked through the raw file bytes with readFile and writeFile, and failures by catching
 * firmware::FileError.
 */
#include "firmware/DataDir.h"
#include "firmware/FileError.h"

#include "GuiTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

class DataDirTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    // Member initializers run in declaration order, so temp must come first: root reads its path,
    // and home, config and file are all derived from root.
    std::string root = temp.path().toStdString();
    std::string home = root + "/home/ann";
    std::string config = root + "/config";
    firmware::DataDirFile file{config, home};

    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        fs::create_directories(home);
        fs::create_directories(config);
        // home/Fw/New is the one existing subdirectory, which the read cases accept when it is
        // spelled in exactly this case.
        fs::create_directories(home + "/Fw/New");
    }
};

TEST_F(DataDirTest, FileLivesInTheConfigurationDirectory)
{
    EXPECT_EQ(file.fileName(), config + "/ZOVavidi.set");
    EXPECT_EQ(file.homeDir(), home);
}

TEST_F(DataDirTest, ReadFallsBackToHomeUnlessTheLineNamesAnExistingAbsoluteDirectory)
{
    struct Case {
        const char* what;
        std::optional<std::string> content;
        std::string expected;
    };
    // Each row starts from a removed settings file, and nullopt leaves it missing. The rows show
    // that only the first line counts and a trailing LF or CR LF is dropped. They also show that
    // the directory must exist under the exact case given. Relative, drive-letter, empty and
    // non-directory lines all yield home.
    const Case cases[] = {
        {"no file", std::nullopt, home},
        {"saved directory, case kept", home + "/Fw/New\n", home + "/Fw/New"},
        {"line without line end", home + "/Fw/New", home + "/Fw/New"},
        {"line ended by CR LF", home + "/Fw/New\r\n", home + "/Fw/New"},
        {"only the first line counts", home + "/Fw/New\n/tmp\n", home + "/Fw/New"},
        {"directory in other case does not exist", home + "/FW/NEW\n", home},
        {"directory gone", home + "/Fw/Old\n", home},
        {"not an absolute path", "Fw/New\n", home},
        {"drive letter path", "C:\\FW\\NEW\n", home},
        {"empty file", "", home},
        {"the home directory itself", home + "\n", home},
        {"the home directory with a slash", home + "/\n", home},
        {"a file, not a directory", config + "/ZOVavidi.set\n", home},
    };
    for (const Case& c : cases) {
        // std::filesystem::remove returns false for a missing file, so the first row needs no
        // special case.
        fs::remove(file.fileName());
        if (c.content)
            writeFile(file.fileName(), *c.content);
        EXPECT_EQ(file.ReadDataFilesDir(), c.expected) << c.what;
    }
}

TEST_F(DataDirTest, SavedDirectoryIsReadBackAsItWasWritten)
{
    file.SaveDataFilesDir(home + "/Fw/New");
    EXPECT_EQ(readFile(file.fileName()), home + "/Fw/New\n");
    EXPECT_EQ(file.ReadDataFilesDir(), home + "/Fw/New");

    // Saving replaces the whole file.
    file.SaveDataFilesDir(home);
    EXPECT_EQ(readFile(file.fileName()), home + "\n");
}

TEST_F(DataDirTest, SavingARelativeDirectoryStoresHome)
{
    // A relative path is not stored as given: the file holds home instead.
    file.SaveDataFilesDir("Fw/New");
    EXPECT_EQ(readFile(file.fileName()), home + "\n");
}

TEST_F(DataDirTest, SavingCreatesAMissingConfigurationDirectory)
{
    // root/new does not exist, so the save must create both levels before it writes.
    firmware::DataDirFile fresh(root + "/new/config", home);
    fresh.SaveDataFilesDir(home + "/Fw/New");
    EXPECT_EQ(fresh.ReadDataFilesDir(), home + "/Fw/New");
}

TEST_F(DataDirTest, FailuresNameTheFile)
{
    // A regular file where the configuration directory should be.
    writeFile(root + "/plainfile", "x");
    // Its configuration directory is a regular file, so any save through blocked has to fail.
    firmware::DataDirFile blocked(root + "/plainfile", home);
    // A directory where the file should be.
    fs::create_directories(config + "/ZOVavidi.set");

    struct Case {
        const char* what;
        const firmware::DataDirFile* file;
        bool save;
    };
    const Case cases[] = {
        {"save below a regular file", &blocked, true},
        {"save over a directory", &file, true},
        {"read a directory", &file, false},
    };
    for (const Case& c : cases) {
        try {
            if (c.save)
                c.file->SaveDataFilesDir(home);
            else
                c.file->ReadDataFilesDir();
            // Reached only when nothing was thrown; an exception of another type escapes the loop
            // and fails the test.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const firmware::FileError& error) {
            // Each error must carry the file name as a field and inside what(), and it must give a
            // non-empty reason.
            EXPECT_EQ(error.fileName, c.file->fileName()) << c.what;
            EXPECT_NE(std::string(error.what()).find(c.file->fileName()), std::string::npos) << c.what;
            EXPECT_FALSE(error.reason.empty()) << c.what;
        }
    }
    // The failed save over the directory must leave that directory in place.
    EXPECT_TRUE(fs::is_directory(config + "/ZOVavidi.set"));
}

} // namespace
