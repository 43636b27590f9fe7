// Paths split into folder and file name, and joined, by each platform's
// rules; the names Windows keeps for its devices; UTF-8 through
// std::filesystem.

#include "common/PathNames.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using common::PathStyle;

// On Posix only a slash ends the folder; on Windows a backslash and the colon of a drive letter do
// too. So "C:fw.h86" gives 2, and "\\\\server\\share\\fw.h86" gives 15, counting 2 + 6 + 1 + 5 +
// 1. A trailing slash gives the full length, and an empty path gives 0.
TEST(PathNames, FileNameStartsAfterTheLastSeparator)
{
    struct Case {
        const char* path;
        std::size_t posix;
        std::size_t windows;
    };
    const Case cases[] = {
        {"fw.h86", 0, 0},         {"rel1.2/fw.h86", 7, 7},
        {"rel1.2\\fw.h86", 0, 7}, {"C:\\fw\\rel1.2\\fw.h86", 0, 13},
        {"C:fw.h86", 0, 2},       {"\\\\server\\share\\fw.h86", 0, 15},
        {"/srv/fw/", 8, 8},       {"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(common::fileNameStart(c.path, PathStyle::Posix), c.posix);
        EXPECT_EQ(common::fileNameStart(c.path, PathStyle::Windows), c.windows);
    }
}

// Each style adds its own separator only when the folder does not already end in one. Windows also
// counts a trailing slash as one, but Posix does not count a backslash. A rooted name stands alone
// in both styles; a drive or share name stands alone only on Windows.
TEST(PathNames, NameIsJoinedToItsFolderUnlessItStandsAlone)
{
    struct Case {
        const char* folder;
        const char* name;
        const char* posix;
        const char* windows;
    };
    const Case cases[] = {
        {"", "fw.BIN", "fw.BIN", "fw.BIN"},
        {"/srv/fw", "fw.BIN", "/srv/fw/fw.BIN", "/srv/fw\\fw.BIN"},
        {"/srv/fw/", "fw.BIN", "/srv/fw/fw.BIN", "/srv/fw/fw.BIN"},
        {"Z:\\fw", "fw.BIN", "Z:\\fw/fw.BIN", "Z:\\fw\\fw.BIN"},
        {"Z:\\fw\\", "fw.BIN", "Z:\\fw\\/fw.BIN", "Z:\\fw\\fw.BIN"},
        {"Z:\\fw", "/abs/fw.BIN", "/abs/fw.BIN", "/abs/fw.BIN"},
        {"Z:\\fw", "C:\\x\\fw.BIN", "Z:\\fw/C:\\x\\fw.BIN", "C:\\x\\fw.BIN"},
        {"Z:\\fw", "\\\\server\\share\\fw.BIN", "Z:\\fw/\\\\server\\share\\fw.BIN", "\\\\server\\share\\fw.BIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " + " + c.name);
        EXPECT_EQ(common::joinPath(c.folder, c.name, PathStyle::Posix), c.posix);
        EXPECT_EQ(common::joinPath(c.folder, c.name, PathStyle::Windows), c.windows);
    }
}

// Only the last component is tested, in any case, and an extension, trailing dot, space or colon
// is ignored. Only COM and LPT with one digit from 1 to 9 count, except behind the "\\\\.\\"
// prefix. So "CON\\fw.h86" is a file inside a folder and is not a device.
TEST(PathNames, WindowsKeepsNamesForItsDevices)
{
    struct Case {
        const char* name;
        bool device;
    };
    const Case cases[] = {
        {"CON", true},          {"nul.txt", true},      {"COM1.h86", true}, {"lpt9", true},     {"dir\\AUX.bin", true},
        {"C:\\fw\\prn", true},  {"dir/Nul", true},      {"CON.", true},     {"con .h86", true}, {"NUL:", true},
        {"\\\\.\\COM10", true}, {"CONSOLE.h86", false}, {"COM10", false},   {"COM0", false},    {"LPT", false},
        {"xCON", false},        {"CON\\fw.h86", false}, {".CON", false},    {"fw.h86", false},  {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(common::isWindowsDeviceName(c.name), c.device);
    }
}

// A name that is not ASCII reaches the file system as the same characters.
TEST(PathNames, Utf8NamesPassThroughTheFileSystemLibrary)
{
    TempDir dir;
    // The folder name carries a non-ASCII character as two UTF-8 bytes.
    const std::string folder = dir.file("J\xC3\xB6rg");
    ASSERT_TRUE(std::filesystem::create_directory(common::fsPath(folder)));
    std::ofstream(common::fsPath(common::joinPath(folder, "fw.h86"))) << "x";
    // The folder holds only fw.h86, so the first entry is that file.
    const auto entry = *std::filesystem::directory_iterator(common::fsPath(folder));
    EXPECT_EQ(common::utf8Text(entry.path().filename()), "fw.h86");
    EXPECT_EQ(common::utf8Text(entry.path().parent_path().filename()), "J\xC3\xB6rg");
    // Converting to a filesystem path and back gives the same bytes.
    EXPECT_EQ(common::utf8Text(common::fsPath(folder)), folder);
}

} // namespace
