// unitsim over a real pseudo-terminal, with a small client that speaks the
// protocols as the PC does.

#include "PtyClient.h"
#include "UnitHarness.h"
#include "UnitsimProcess.h"
#include "jobs/factory/TargetImages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <sys/stat.h>

namespace simtest {
namespace {

namespace fs = std::filesystem;

// Fixture giving each test its own temporary directory, with the simulator's link path inside it;
// TearDown removes the whole directory, link included, even after a failed assertion.
class UnitsimPty : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp creates the directory and overwrites the trailing XXXXXX in place, so the
        // string's own buffer must be passed; a null result means no directory was made.
        std::string pattern = fs::temp_directory_path() / "unitsim-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        link = (dir / "unit").string();
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The error_code overload keeps cleanup from throwing when the directory is already gone
        // or only partly removable.
        fs::remove_all(dir, ignored);
    }

    static bool contains(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }

    fs::path dir;
    std::string link;
};

TEST_F(UnitsimPty, SoftwareUploadAndChecksumQuery)
{
    // A dangling link at the path must not stop unitsim from starting; the lstat check at the end
    // shows the replacement link is also removed when the process exits.
    fs::create_symlink("/nonexistent/old-unit", link); // a stale link is replaced
    UnitsimProcess unit({"--link", link, "--erase-ms", "50", "--reboot-ms", "100"});
    ASSERT_TRUE(unit.waitForLog("ready on")) << unit.log();

    PtyClient pc(link, B38400);
    ASSERT_TRUE(pc.isOpen());
    // The boot block answers the autobaud "U" with READY at the rate it detected, here 38400.
    EXPECT_EQ(pc.sendUntil("U", "READY\r\n", 100, 50), "READY\r\n");
    pc.send("GO\r");
    // GO is echoed, then the erase messages come; --erase-ms 50 keeps the erase short, and the
    // first SEND BLOCK asks for a record.
    EXPECT_EQ(pc.readUntil("SEND BLOCK\r\n"), "GO\r\nERASING...\r\nERASE COMPLETE\r\nSEND BLOCK\r\n");
    pc.send(record(0x000000, 0));
    EXPECT_EQ(pc.readUntil("\r\n"), "SEND BLOCK\r\n");
    pc.send(record(0x123480, 0));
    EXPECT_EQ(pc.readUntil("\r\n"), "SEND BLOCK\r\n");
    pc.send("UPLOAD DONE\r");
    EXPECT_EQ(pc.readUntil("\r\n"), "THANK YOU\r\n");

    // Erased memory sums to 0; each block of 0..127 adds 8128 - 128 x 0xFF.
    pc.setSpeed(B9600);
    // The rate drops to 9600 for the query protocol. The query is repeated because the unit first
    // reboots (--reboot-ms 100) and may miss the first ones. Main:4080 must match memoryChecksum
    // in the JSON below.
    EXPECT_EQ(pc.sendUntil("<0000/SWR?\r", "\r\n", 50, 100), ">0000/SWR=1.01\r\n");
    pc.send("<0000/FCS?\r");
    EXPECT_EQ(pc.readUntil("\r\n"), ">0000/FCS=Boot:5A3C Main:4080\r\n");

    // An exit code of 0 means the run ended normally; the JSON report is read from the process's
    // output afterwards.
    EXPECT_EQ(unit.finish(), 0) << unit.log();
    const std::string& json = unit.output();
    for (const char* field : {"\"stage\": \"application\"", "\"recordsAccepted\": 2", "\"resendsAsked\": 0",
                              "\"memoryChecksum\": \"4080\"", "\"faultsInjected\": 0"})
        EXPECT_TRUE(contains(json, field)) << field << " missing in\n" << json;
    struct stat st {};
    // lstat, not stat, so even a dangling link left behind would be found.
    EXPECT_NE(lstat(link.c_str(), &st), 0) << "the link is still there";
}

TEST_F(UnitsimPty, FactoryLoaderHandshakeAndImageUpload)
{
    // --jumpers starts the unit in the bootstrap loader at 19200 instead of the boot block; the
    // ready file receives the device path.
    UnitsimProcess unit({"--link", link, "--jumpers", "--erase-ms", "50", "--ready-file", (dir / "ready").string()});
    ASSERT_TRUE(unit.waitForLog("ready on")) << unit.log();
    std::ifstream readyFile(dir / "ready");
    std::string device;
    std::getline(readyFile, device);
    // The link must point at the very device named in the ready file.
    EXPECT_EQ(fs::read_symlink(link).string(), device);

    PtyClient pc(link, B19200);
    ASSERT_TRUE(pc.isOpen());
    // Bootstrap sync: a 0x00 byte is answered with 0xD5.
    EXPECT_EQ(pc.sendUntil(bytes({0x00}), bytes({0xD5}), 5, 1000), bytes({0xD5}));
    const std::string loader1 =
        bytes({0xE6, 0x58, 0x22, 0x00, 0xE6, 0xF1, 0xAB, 0x00, 0xE6, 0xF2, 0x60, 0xFA, 0x7E, 0xB7, 0x9A, 0xB7,
               0xFE, 0x70, 0xA4, 0x02, 0xB2, 0xFE, 0x08, 0x21, 0xA0, 0x11, 0x9D, 0xF8, 0xEA, 0x00, 0x60, 0xFA});
    pc.send(loader1);
    EXPECT_EQ(pc.readUntil(bytes({0x22})), bytes({0x22}));
    // The chip insists on the program's own Loader 2.
    std::vector<uint8_t> loaderBytes = bootstrap::Loader2Bytes();
    std::string loader2(loaderBytes.begin(), loaderBytes.end());
    // A wrong second loader of the same length gets no 0x55 within 300 ms. The chip then has to be
    // power cycled with SIGUSR1 before the handshake can be repeated.
    pc.send(std::string(172, '\x3C'));
    EXPECT_TRUE(pc.readUntil(bytes({0x55}), 300).empty());
    unit.signal(SIGUSR1);
    EXPECT_EQ(pc.sendUntil(bytes({0x00}), bytes({0xD5}), 5, 1000), bytes({0xD5}));
    pc.send(loader1);
    EXPECT_EQ(pc.readUntil(bytes({0x22})), bytes({0x22}));
    pc.send(loader2);
    EXPECT_EQ(pc.readUntil(bytes({0x55})), bytes({0x55}));

    // Each bootstrap command paired with the one reply byte it must produce; the five entries
    // match bootstrapCommands in the report.
    const struct {
        std::string command;
        std::string reply;
    } commands[] = {
        {bytes({0x04, 0x00}), bytes({0xFC})}, {bytes({0x00, 0x03, 0x00, 0x00, 0xAA, 0xBB, 0xCC}), bytes({0xCC})},
        {bytes({0x04, 0x08}), bytes({0xF4})}, {bytes({0x00, 0x02, 0x00, 0x10, 0x01, 0x02}), bytes({0xEB})},
        {bytes({0x01}), bytes({0xFF})},
    };
    for (const auto& c : commands) {
        pc.send(c.command);
        EXPECT_EQ(pc.readUntil(c.reply), c.reply);
    }

    // The loaded image then speaks the same upload protocol as the boot block at 38400, and the
    // report shows stage bootstrap-image.
    pc.setSpeed(B38400);
    EXPECT_EQ(pc.sendUntil("U", "READY\r\n", 100, 50), "READY\r\n");
    pc.send("GO\r");
    EXPECT_EQ(pc.readUntil("SEND BLOCK\r\n"), "GO\r\nERASING...\r\nERASE COMPLETE\r\nSEND BLOCK\r\n");
    pc.send(record(0x008000, 0));
    EXPECT_EQ(pc.readUntil("\r\n"), "SEND BLOCK\r\n");
    pc.send("UPLOAD DONE\r");
    EXPECT_EQ(pc.readUntil("\r\n"), "THANK YOU\r\n");

    EXPECT_EQ(unit.finish(), 0) << unit.log();
    const std::string& json = unit.output();
    for (const char* field : {"\"jumpers\": true", "\"stage\": \"bootstrap-image\"", "\"bootstrapCommands\": 5",
                              "\"loadedBytes\": 5", "\"recordsAccepted\": 1", "\"bootFlashChecksum\": \"A040\"",
                              "\"memoryChecksum\": \"0000\"", "\"faultsInjected\": 0"})
        EXPECT_TRUE(contains(json, field)) << field << " missing in\n" << json;
}

TEST_F(UnitsimPty, VanishingUnitClosesThePseudoTerminal)
{
    // --vanish-after 1 makes the unit disappear after its first record; this counts as one
    // injected fault.
    UnitsimProcess unit({"--link", link, "--erase-ms", "20", "--vanish-after", "1"});
    ASSERT_TRUE(unit.waitForLog("ready on")) << unit.log();
    PtyClient pc(link, B57600);
    ASSERT_TRUE(pc.isOpen());
    EXPECT_EQ(pc.sendUntil("U", "READY\r\n", 100, 50), "READY\r\n");
    pc.send("GO\r");
    EXPECT_NE(pc.readUntil("SEND BLOCK\r\n"), "");
    pc.send(record(0, 1));
    EXPECT_TRUE(pc.waitForHangUp());
    EXPECT_TRUE(unit.waitForLog("vanished")) << unit.log();

    // Once the unit has vanished, the link has no device behind it, so opening it again fails.
    PtyClient again(link, B57600);
    EXPECT_FALSE(again.isOpen());
    EXPECT_EQ(unit.finish(), 0);
    EXPECT_TRUE(contains(unit.output(), "\"stage\": \"vanished\"")) << unit.output();
    EXPECT_TRUE(contains(unit.output(), "\"faultsInjected\": 1")) << unit.output();
}

TEST_F(UnitsimPty, SignalsPowerCycleAndMoveJumpers)
{
    UnitsimProcess unit({"--link", link});
    ASSERT_TRUE(unit.waitForLog("ready on")) << unit.log();
    PtyClient pc(link, B38400);
    EXPECT_EQ(pc.sendUntil("U", "READY\r\n", 100, 50), "READY\r\n");

    // SIGUSR2 fits the jumpers, and the SIGUSR1 power cycle that follows restarts the unit into
    // the bootstrap loader, which answers 0x00 at 19200.
    unit.signal(SIGUSR2);
    ASSERT_TRUE(unit.waitForLog("jumpers fitted")) << unit.log();
    unit.signal(SIGUSR1);
    ASSERT_TRUE(unit.waitForLog("power cycle")) << unit.log();
    pc.setSpeed(B19200);
    EXPECT_EQ(pc.sendUntil(bytes({0x00}), bytes({0xD5}), 5, 1000), bytes({0xD5}));

    EXPECT_EQ(unit.finish(), 0);
    EXPECT_TRUE(contains(unit.output(), "\"stage\": \"bootstrap-loader\"")) << unit.output();
}

TEST_F(UnitsimPty, RefusesToReplaceAFile)
{
    // A regular file at the link path makes unitsim exit with 1 and leave the file's contents
    // untouched.
    std::ofstream(link) << "keep me\n";
    UnitsimProcess unit({"--link", link});
    EXPECT_EQ(unit.finish(false), 1);
    EXPECT_TRUE(contains(unit.log(), "refusing to replace " + link)) << unit.log();
    std::ifstream kept(link);
    std::string line;
    std::getline(kept, line);
    EXPECT_EQ(line, "keep me");
}

TEST_F(UnitsimPty, HelpAndUsageErrors)
{
    UnitsimProcess help({"--help"});
    EXPECT_EQ(help.finish(false), 0);
    EXPECT_TRUE(contains(help.output(), "Usage: unitsim --link PATH")) << help.output();

    // An unusable --fail-at value is a usage error: exit 2, with the option named in the log.
    UnitsimProcess bad({"--link", link, "--fail-at", "soon"});
    EXPECT_EQ(bad.finish(false), 2);
    EXPECT_TRUE(contains(bad.log(), "--fail-at")) << bad.log();
}

} // namespace
} // namespace simtest
