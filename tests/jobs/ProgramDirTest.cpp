/*
 * Tests how the program picks the folder for its own files: a --home option first, then the
 * FLASHUPLOAD_HOME variable. After that, the executable's own folder is used when it lies outside
 * an install location, and a flashupload folder in the user's data folder is used when it lies
 * inside one. Each case builds a scratch tree, points the user data variable into it and compares
 * resolveProgramDir's answer after normalising. It also requires a trailing separator and a folder
 * that exists afterwards. Two further tests check which paths count as installed and that an empty
 * option is refused.
 */
#include "jobs/ProgramDir.h"
#include "tests/support/CaseName.h"
#include "tests/support/Platform.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace {

// Where the executable lies, and what else is given.
enum class Exe { BuildDir, InstalledBinDir, LinkToInstalledBinDir, SystemBinDir };
// The folder each case expects the resolver to choose.
enum class Expect { ExecutableDir, DataDir, HomeOption, HomeVariable };

struct DirCase {
    const char* name;
    Exe exe;
    // Whether a --home option is given, and whether FLASHUPLOAD_HOME is set.
    bool homeOption;
    bool homeVariable;
    Expect expect;
};

void PrintTo(const DirCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProgramDirTest : public ::testing::TestWithParam<DirCase> {
protected:
    // A temporary tree holding the build and install bin folders, the link, and the folders the
    // resolver may create.
    TempDir scratch;

    void SetUp() override
    {
        std::filesystem::create_directories(scratch.file("build/bin"));
        std::filesystem::create_directories(scratch.file("prefix/bin"));
        // Records whether a symbolic link could be made, so the linked case can be skipped where
        // the user may not make links.
        linked = platform::makeSymlink(scratch.file("prefix/bin"), scratch.file("linked-bin"));
        platform::setEnvironment(platform::userDataVariable, scratch.file("data"));
        // Cleared so that a value from the calling shell cannot win over the case's own settings.
        platform::unsetEnvironment("FLASHUPLOAD_HOME");
    }

    void TearDown() override
    {
        // Both variables are cleared again so that later tests in the process do not inherit them.
        platform::unsetEnvironment(platform::userDataVariable);
        platform::unsetEnvironment("FLASHUPLOAD_HOME");
    }

    bool linked = false;
};

TEST_P(ProgramDirTest, InstalledProgramKeepsItsFilesPerUser)
{
    const DirCase& c = GetParam();
    const std::string installed = scratch.file("prefix/bin");
    std::string exe;
    switch (c.exe) {
    case Exe::BuildDir: exe = scratch.file("build/bin"); break;
    case Exe::InstalledBinDir: exe = installed; break;
    case Exe::LinkToInstalledBinDir:
        if (!linked)
            GTEST_SKIP() << "no symbolic links for this user";
        exe = scratch.file("linked-bin");
        break;
    // "/usr/bin" counts as installed even though the install folder passed in is the scratch
    // prefix.
    case Exe::SystemBinDir: exe = "/usr/bin"; break;
    }
    std::optional<std::string> home;
    if (c.homeOption)
        home = scratch.file("option");
    if (c.homeVariable)
        platform::setEnvironment("FLASHUPLOAD_HOME", scratch.file("variable"));

    // Windows keeps the files in the user's data folder, wherever the
    // program lies.
    const Expect expect = platform::windows && c.expect == Expect::ExecutableDir ? Expect::DataDir : c.expect;
    std::string expected;
    switch (expect) {
    case Expect::ExecutableDir: expected = exe + "/"; break;
    // Under the user data variable set in SetUp, the data folder is its flashupload subfolder.
    case Expect::DataDir: expected = scratch.file("data/flashupload/"); break;
    case Expect::HomeOption: expected = scratch.file("option/"); break;
    case Expect::HomeVariable: expected = scratch.file("variable/"); break;
    }
    // The same folder, with a separator at its end, in the platform's form.
    const std::string dir = resolveProgramDir(home, exe, installed);
    // Normalising both sides makes mixed separators and dot pieces compare equal.
    EXPECT_EQ(std::filesystem::path(dir).lexically_normal(), std::filesystem::path(expected).lexically_normal());
    EXPECT_TRUE(dir.ends_with('/') || (platform::windows && dir.ends_with('\\'))) << dir;
    // None of the data, option or variable folders exist beforehand, so this checks that resolving
    // creates the chosen folder.
    EXPECT_TRUE(std::filesystem::is_directory(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramDirTest,
    ::testing::Values(DirCase{"BuildTreeUsesItsOwnFolder", Exe::BuildDir, false, false, Expect::ExecutableDir},
                      DirCase{"InstalledUsesTheDataDir", Exe::InstalledBinDir, false, false, Expect::DataDir},
                      DirCase{"InstalledThroughALink", Exe::LinkToInstalledBinDir, false, false, Expect::DataDir},
                      DirCase{"SystemBinDirOfAnotherPrefix", Exe::SystemBinDir, false, false, Expect::DataDir},
                      DirCase{"HomeOptionFirst", Exe::InstalledBinDir, true, true, Expect::HomeOption},
                      DirCase{"HomeVariableBeforeTheDataDir", Exe::InstalledBinDir, false, true,
                              Expect::HomeVariable},
                      DirCase{"HomeVariableBeforeTheBuildTree", Exe::BuildDir, false, true, Expect::HomeVariable}),
    CaseName());

TEST(ProgramDir, BuiltInInstallLocationIsNeverUsedForFiles)
{
    // The built-in install folder and "/usr/bin", with or without a trailing slash, count as
    // installed. "/usr/lib" and an empty path do not.
    EXPECT_TRUE(isInstalledLocation(FLASHUPLOAD_INSTALL_BINDIR, ""));
    EXPECT_TRUE(isInstalledLocation("/usr/bin", ""));
    EXPECT_TRUE(isInstalledLocation("/usr/bin/", ""));
    EXPECT_FALSE(isInstalledLocation("/usr/lib", ""));
    EXPECT_FALSE(isInstalledLocation("", ""));
}

} // namespace

namespace {

// An unset variable in a script gives an empty --home: never the default.
TEST(ProgramDir, EmptyHomeOptionIsRefused)
{
    // An option holding an empty string differs from no option at all: only std::nullopt lets the
    // later rules apply.
    EXPECT_THROW(resolveProgramDir(std::string(), "/tmp", "/usr/bin"), std::invalid_argument);
}

} // namespace
