// flashupload-cli against unitsim over a real pseudo-terminal.

#include "tests/support/ChildProcess.h"
#include "tests/support/JournalLines.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

class CliPtyTest : public ::testing::Test {
protected:
    TempDir dir;

    std::unique_ptr<ChildProcess> startUnit(std::vector<std::string> options, const std::string& link = "unit")
    {
        std::vector<std::string> args = {UNITSIM_PATH, "--link", dir.file(link), "--ready-file",
                                         dir.file(link + ".ready")};
        args.insert(args.end(), options.begin(), options.end());
        auto unit = std::make_unique<ChildProcess>(args);
        EXPECT_TRUE(unit->waitForOutput("ready on", 5000)) << unit->text();
        return unit;
    }

    std::unique_ptr<ChildProcess> cli(std::vector<std::string> args)
    {
        args.insert(args.begin(), CLI_PATH);
        return std::make_unique<ChildProcess>(args);
    }

    void writeFirmware(const std::string& name, int records)
    {
        std::ofstream f(dir.file(name));
        for (int r = 0; r < records; ++r) {
            for (int line = 0; line < 8; ++line) {
                int address = r * 128 + line * 16;
                char text[64];
                unsigned sum = 0x10 + ((address >> 8) & 0xFF) + (address & 0xFF);
                std::string data;
                for (int i = 0; i < 16; ++i) {
                    unsigned byte = static_cast<unsigned>((r + i * 3) & 0x7F);
                    sum += byte;
                    std::snprintf(text, sizeof text, "%02X", byte);
                    data += text;
                }
                std::snprintf(text, sizeof text, ":10%04X00", address);
                f << text << data;
                std::snprintf(text, sizeof text, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
                f << text;
            }
        }
        f << ":00000001FF\n";
    }
};

TEST_F(CliPtyTest, UploadsIntoTheSimulatedUnit)
{
    auto unit = startUnit({"--erase-ms", "100"});
    writeFirmware("fw.h86", 6);
    auto job = cli({"upload", "--home", dir.path(), "--port", dir.file("unit"), "--capture", dir.file("fw.h86")});
    EXPECT_EQ(job->wait(60'000), 0) << job->text();
    EXPECT_NE(job->text().find("Software Upload complete"), std::string::npos) << job->text();
    unit->signal(SIGINT);
    EXPECT_EQ(unit->wait(5000), 0);
    EXPECT_NE(unit->text().find("\"recordsAccepted\": 6"), std::string::npos) << unit->text();
    EXPECT_NE(dir.read("Capture.txt").find("[in]READY"), std::string::npos);
}

TEST_F(CliPtyTest, FastUploadIntoTheSimulatedUnit)
{
    auto unit = startUnit({"--erase-ms", "100", "--corrupt-every", "7", "--drop-every", "20"});
    writeFirmware("fw.h86", 60);
    auto job = cli(
        {"upload", "--fast", "--baud", "57600", "--home", dir.path(), "--port", dir.file("unit"), dir.file("fw.h86")});
    EXPECT_EQ(job->wait(60'000), 0) << job->text();
    EXPECT_NE(job->text().find("Upload will be 60 blocks, less than 1 minute"), std::string::npos) << job->text();
    EXPECT_NE(job->text().find("Software Upload complete"), std::string::npos) << job->text();
    unit->signal(SIGINT);
    EXPECT_EQ(unit->wait(5000), 0);
    // Resent records included, the unit's memory is the file's.
    const std::string records = dir.read("fw.TUF");
    const std::string trailer = records.substr(records.size() - 4);
    EXPECT_NE(unit->text().find("\"memoryChecksum\": \"" + trailer + "\""), std::string::npos) << unit->text();
}

TEST_F(CliPtyTest, PortsAsJsonNameEveryNumber)
{
    auto unit = startUnit({});
    ChildProcess::Options options;
    options.env = {"FLASHUPLOAD_COM2=" + dir.file("unit")};
    options.separateErrors = true;
    ChildProcess ports({CLI_PATH, "ports", "--json", "--home", dir.path()}, options);
    ASSERT_EQ(ports.wait(10'000), 0) << ports.errors();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(ports.text()), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << ports.text();
    const QJsonArray list = document.array();
    ASSERT_EQ(list.size(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(list[i].toObject().value("number").toInt(), i + 1);
    const QJsonObject second = list[1].toObject();
    EXPECT_EQ(second.value("device").toString().toStdString(), dir.file("unit"));
    EXPECT_EQ(second.value("source").toString().toStdString(), "environment");
    EXPECT_TRUE(second.value("present").toBool());
    for (const char* key : {"byId", "manufacturer", "product", "serialNumber"})
        EXPECT_TRUE(second.value(key).isString()) << key;
    // A pseudo-terminal is no USB adapter: it has no latency timer.
    EXPECT_TRUE(second.value("latencyTimerMs").isNull());
}

TEST_F(CliPtyTest, UploadAppendsItsLineToTheLog)
{
    auto unit = startUnit({"--erase-ms", "100"});
    writeFirmware("fw.h86", 3);
    auto job = cli({"upload", "--home", dir.path(), "--port", dir.file("unit"), "--log", dir.file("bench.jsonl"),
                    dir.file("fw.h86")});
    EXPECT_EQ(job->wait(60'000), 0) << job->text();
    const std::string log = dir.read("bench.jsonl");
    // The unit's started line, then its end, paired by the record's id.
    const auto lines = journalLines(log);
    ASSERT_EQ(lines.size(), 2u) << log;
    EXPECT_TRUE(isStartedLine(lines[0])) << log;
    EXPECT_EQ(lines[0].substr(0, 44), lines[1].substr(0, 44)) << log;
    EXPECT_NE(log.find("\"result\":\"done\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"device\":\"" + dir.file("unit") + "\""), std::string::npos) << log;
}

// Under a file-size limit the unit's end line does not fit: the job says
// so and ends as a file error, the log ends on its whole started line, and
// the process is not killed by SIGXFSZ.
TEST_F(CliPtyTest, ALogThatFillsUpEndsTheJobWithAWholeLastLine)
{
    auto unit = startUnit({"--erase-ms", "100"});
    writeFirmware("fw.h86", 3);
    ASSERT_EQ(cli({"convert", "--home", dir.path(), dir.file("fw.h86")})->wait(60'000), 0);
    ChildProcess job({"/usr/bin/prlimit", "--fsize=700", CLI_PATH, "upload", "--home", dir.path(), "--port",
                      dir.file("unit"), "--log", dir.file("bench.jsonl"), dir.file("fw.TUF")});
    EXPECT_EQ(job.wait(60'000), 2) << job.text();
    EXPECT_NE(job.text().find("only part of the line could be written"), std::string::npos) << job.text();
    EXPECT_NE(job.text().find("is not on record"), std::string::npos) << job.text();
    const std::string log = dir.read("bench.jsonl");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n');
    const auto lines = journalLines(log);
    ASSERT_EQ(lines.size(), 1u) << log;
    EXPECT_TRUE(isStartedLine(lines[0])) << log;
}

// A unit whose job never ended (the program killed, the power gone) is
// told by its started line without an end line of the same id.
TEST_F(CliPtyTest, AJobThatNeverEndedLeavesItsStartedLine)
{
    auto unit = startUnit({"--erase-ms", "100", "--write-ms", "50"});
    writeFirmware("fw.h86", 200);
    auto job = cli({"upload", "--home", dir.path(), "--port", dir.file("unit"), "--log", dir.file("bench.jsonl"),
                    dir.file("fw.h86")});
    ASSERT_TRUE(job->waitForOutput("Sending block", 60'000)) << job->text();
    job->signal(SIGKILL);
    job->wait(5000);
    const auto lines = journalLines(dir.read("bench.jsonl"));
    ASSERT_EQ(lines.size(), 1u) << dir.read("bench.jsonl");
    EXPECT_TRUE(isStartedLine(lines[0])) << lines[0];
    EXPECT_NE(lines[0].find("\"file\":\"" + dir.file("fw.h86") + "\""), std::string::npos) << lines[0];
}

TEST_F(CliPtyTest, FactoryJobThroughTheCommandLine)
{
    auto unit = startUnit({"--jumpers", "--erase-ms", "100"});
    auto job = cli({"factory", "--yes", "--home", dir.path(), "--port", dir.file("unit")});
    EXPECT_EQ(job->wait(120'000), 0) << job->text();
    EXPECT_NE(job->text().find("Checksum is 4CE9"), std::string::npos) << job->text();
    EXPECT_NE(job->text().find("Factory Upload completed in "), std::string::npos);
    unit->signal(SIGINT);
    EXPECT_EQ(unit->wait(5000), 0);
    EXPECT_NE(unit->text().find("\"bootstrapCommands\": 163"), std::string::npos) << unit->text();
    EXPECT_NE(unit->text().find("\"bootFlashChecksum\": \"4CE9\""), std::string::npos) << unit->text();
}

TEST_F(CliPtyTest, StopSignalsEndCleanly)
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        auto unit = startUnit({"--erase-ms", "100"});
        writeFirmware("big.h86", 400);
        auto job = cli({"upload", "--home", dir.path(), "--port", dir.file("unit"), "--capture", dir.file("big.h86")});
        ASSERT_TRUE(job->waitForOutput("Sending block", 30'000)) << job->text();
        job->signal(signal);
        EXPECT_EQ(job->wait(10'000), 130) << job->text();
        EXPECT_NE(job->text().find("Interrupted"), std::string::npos);
        std::string capture = dir.read("Capture.txt");
        EXPECT_EQ(capture.substr(capture.size() - 2), "\r\n");
    }
}

TEST_F(CliPtyTest, VanishingUnitEndsTheUploadWithOne)
{
    auto unit = startUnit({"--erase-ms", "100", "--vanish-after", "3"});
    writeFirmware("fw.h86", 10);
    auto job = cli({"upload", "--home", dir.path(), "--port", dir.file("unit"), dir.file("fw.h86")});
    EXPECT_EQ(job->wait(30'000), 1) << job->text();
    EXPECT_NE(job->text().find("Port " + dir.file("unit") + " was lost: "), std::string::npos) << job->text();
}

TEST_F(CliPtyTest, ThreeUnitsInOneRunAndOneVanishes)
{
    auto first = startUnit({"--erase-ms", "100"}, "unitA");
    auto second = startUnit({"--erase-ms", "100", "--vanish-after", "4"}, "unitB");
    auto third = startUnit({"--erase-ms", "100"}, "unitC");
    writeFirmware("fw.h86", 12);
    ChildProcess::Options options;
    options.env = {"FLASHUPLOAD_COM3=" + dir.file("unitC")};
    options.separateErrors = true;
    ChildProcess job({CLI_PATH, "upload", "--fast", "--capture", "--home", dir.path(), "--log", dir.file("bench.jsonl"),
                      "--port", dir.file("unitA"), "--port", dir.file("unitB"), "--ports", "3", dir.file("fw.h86")},
                     options);
    EXPECT_EQ(job.wait(60'000), 1) << job.text() << job.errors();
    const std::string& text = job.text();
    EXPECT_NE(text.find("[unitA] Sending block 6 of 12... 50%\n"), std::string::npos) << text;
    EXPECT_NE(job.errors().find("[unitB] error: Port " + dir.file("unitB") + " was lost: "), std::string::npos)
        << job.errors();
    const auto table = text.find("\nPort ");
    ASSERT_NE(table, std::string::npos) << text;
    for (const std::string& row :
         {dir.file("unitA") + "  " + dir.file("unitA") + "  done       12/12",
          dir.file("unitB") + "  " + dir.file("unitB") + "  port lost  4/12",
          "3" + std::string(dir.file("unitA").size() + 1, ' ') + dir.file("unitC") + "  done       12/12"}) {
        EXPECT_NE(text.find(row, table), std::string::npos) << row << "\n" << text;
    }
    const std::string log = dir.read("bench.jsonl");
    EXPECT_EQ(journalEndLines(log).size(), 3u) << log;
    for (const char* capture : {"Capture-unitA.txt", "Capture-unitB.txt", "Capture-unitC.txt"})
        EXPECT_NE(dir.read(capture).find("[in]READY"), std::string::npos) << capture;
}

// A service upload on three ports: the unit that holds the file is left as
// it is, the one with other firmware is uploaded once it is switched off and
// on, the one that answers no query is uploaded at once.
TEST_F(CliPtyTest, SkipCurrentUploadsOnlyTheUnitsWithoutTheFile)
{
    writeFirmware("fw.h86", 12);
    ASSERT_EQ(cli({"convert", "--home", dir.path(), dir.file("fw.h86")})->wait(30'000), 0);
    auto holding = startUnit({"--application", "--flash", dir.file("fw.TUF")}, "unitA");
    auto other = startUnit({"--application", "--erase-ms", "100"}, "unitB");
    auto blank = startUnit({"--erase-ms", "100"}, "unitC");
    ChildProcess::Options options;
    options.separateErrors = true;
    ChildProcess job({CLI_PATH, "upload", "--skip-current", "--fast", "--home", dir.path(), "--log",
                      dir.file("bench.jsonl"), "--port", dir.file("unitA"), "--port", dir.file("unitB"), "--port",
                      dir.file("unitC"), dir.file("fw.h86")},
                     options);
    ASSERT_TRUE(job.waitForOutput("[unitB] POWER UP THE UNIT, NOW", 30'000)) << job.text() << job.errors();
    other->signal(SIGUSR1);
    EXPECT_EQ(job.wait(60'000), 0) << job.text() << job.errors();
    const std::string& text = job.text();
    EXPECT_NE(text.find("[unitA] The unit already holds this firmware (version 1.01, checksum "), std::string::npos)
        << text;
    EXPECT_NE(text.find("[unitB] The unit holds other firmware (version 1.01, checksum 0000): uploading"),
              std::string::npos)
        << text;
    const auto table = text.find("\nPort ");
    ASSERT_NE(table, std::string::npos) << text;
    for (const std::string& row : {dir.file("unitA") + "  " + dir.file("unitA") + "  current",
                                   dir.file("unitB") + "  " + dir.file("unitB") + "  done",
                                   dir.file("unitC") + "  " + dir.file("unitC") + "  done"})
        EXPECT_NE(text.find(row, table), std::string::npos) << row << "\n" << text;
    const std::string log = dir.read("bench.jsonl");
    EXPECT_EQ(journalEndLines(log).size(), 3u) << log;
    EXPECT_NE(log.find("\"result\":\"current\""), std::string::npos) << log;
    // Nothing of the unit that held the file was erased or written.
    holding->signal(SIGINT);
    ASSERT_EQ(holding->wait(5'000), 0);
    EXPECT_NE(holding->text().find("\"recordsAccepted\": 0"), std::string::npos) << holding->text();
}

// Unit after unit on two ports: a unit switched off and on again is the
// next unit; a port whose unit vanished picks up when it comes back.
TEST_F(CliPtyTest, ContinuousRunTakesUnitAfterUnitUntilCtrlC)
{
    auto first = startUnit({"--erase-ms", "100"}, "unitA");
    auto second = startUnit({"--erase-ms", "100", "--vanish-after", "4"}, "unitB");
    writeFirmware("fw.h86", 12);
    ChildProcess::Options options;
    options.separateErrors = true;
    ChildProcess job({CLI_PATH, "upload", "--continuous", "--fast", "--home", dir.path(), "--log",
                      dir.file("bench.jsonl"), "--port", dir.file("unitA"), "--port", dir.file("unitB"),
                      dir.file("fw.h86")},
                     options);
    ASSERT_TRUE(job.waitForOutput("[unitA] Software Upload complete", 30'000)) << job.text() << job.errors();
    ASSERT_TRUE(job.waitForOutput("[unitB] Waiting for " + dir.file("unitB") + " to come back", 30'000))
        << job.text() << job.errors();
    // The first unit is switched off and on: it is the next unit.
    first->signal(SIGUSR1);
    // The vanished unit's device comes back with a unit on it.
    second.reset();
    auto again = startUnit({"--erase-ms", "100"}, "unitB");
    const auto units = [&] { return journalEndLines(dir.read("bench.jsonl")).size(); };
    for (int i = 0; i < 300 && units() < 4; ++i)
        job.waitForOutput("never printed", 100);
    ASSERT_EQ(units(), 4u) << dir.read("bench.jsonl") << job.text() << job.errors();
    job.signal(SIGINT);
    // The vanished unit failed; the others passed.
    EXPECT_EQ(job.wait(10'000), 1) << job.text() << job.errors();
    const std::string& text = job.text();
    const auto summary = text.find("\nPort ", text.find("\nPort ") + 1);
    ASSERT_NE(summary, std::string::npos) << text;
    EXPECT_NE(text.find(dir.file("unitA") + "  " + dir.file("unitA") + "  2       0", summary), std::string::npos)
        << text;
    EXPECT_NE(text.find(dir.file("unitB") + "  " + dir.file("unitB") + "  1       1", summary), std::string::npos)
        << text;
    EXPECT_NE(text.find("Passed units per hour: ", summary), std::string::npos) << text;
    EXPECT_NE(text.find("first-pass yield: 75.0 %", summary), std::string::npos) << text;
    const std::string log = dir.read("bench.jsonl");
    EXPECT_EQ(journalEndLines(log).size(), 5u) << log;
    EXPECT_NE(log.find("\"kind\":\"station\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"passed\":3,\"failed\":1"), std::string::npos) << log;
}

TEST_F(CliPtyTest, ConvertSurvivesAReaderThatGoesAway)
{
    writeFirmware("fw.h86", 20);
    // Through a shell for the pipe, in the firmware's folder.
    ChildProcess sh({"/bin/bash", "-c", "'" CLI_PATH "' convert fw.h86 | head -1; echo \"status=${PIPESTATUS[0]}\""},
                    {.workingDirectory = dir.path()});
    EXPECT_EQ(sh.wait(60'000), 0);
    const std::string& output = sh.text();
    EXPECT_NE(output.find("status=0"), std::string::npos) << output;
    EXPECT_EQ(std::filesystem::file_size(dir.file("fw.BIN")), 4u * 1024 * 1024);
    EXPECT_EQ(std::filesystem::file_size(dir.file("fw.TUF")), 20u * 135 + 4);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

TEST_F(CliPtyTest, ScreensNameTheFileAsTyped)
{
    writeFirmware("fw.h86", 1);
    // Named relative to the working folder.
    ChildProcess job({CLI_PATH, "convert", "fw.h86"}, {.workingDirectory = dir.path()});
    EXPECT_EQ(job.wait(60'000), 0) << job.text();
    EXPECT_NE(job.text().find("Emptying binary file:  fw.BIN ..."), std::string::npos) << job.text();
}

TEST_F(CliPtyTest, TextFileAsFirmwareIsRefused)
{
    std::ofstream(dir.file("text.h86")) << "hello world\n";
    auto job = cli({"convert", "--home", dir.path(), dir.file("text.h86")});
    EXPECT_EQ(job->wait(10'000), 2) << job->text();
    EXPECT_NE(job->text().find(dir.file("text.h86")), std::string::npos) << job->text();
    EXPECT_NE(job->text().find("line 1"), std::string::npos) << job->text();
    EXPECT_FALSE(std::filesystem::exists(dir.file("text.BIN")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("text.TUF")));
}

// A damaged file is refused with its line and fault, and --force converts it
// with the fault as a warning.
TEST_F(CliPtyTest, DamagedFileIsRefusedUnlessForced)
{
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        std::string fault;
    };
    const Case cases[] = {
        {"one digit changed", [](std::string& text) { text[12] = text[12] == '0' ? '1' : '0'; },
         "fw.h86 line 1: record checksum is"},
        {"cut in half", [](std::string& text) { text.resize(text.find('\n', text.size() / 2) + 1); },
         "the file ends without an end-of-file record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFirmware("fw.h86", 4);
        std::string text;
        {
            std::ifstream in(dir.file("fw.h86"));
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        c.damage(text);
        std::ofstream(dir.file("fw.h86"), std::ios::trunc) << text;
        std::filesystem::remove(dir.file("fw.TUF"));

        ChildProcess refused({CLI_PATH, "convert", "fw.h86"}, {.workingDirectory = dir.path()});
        EXPECT_EQ(refused.wait(60'000), 2) << refused.text();
        EXPECT_NE(refused.text().find(c.fault), std::string::npos) << refused.text();
        EXPECT_NE(refused.text().find("--force converts such a file anyway"), std::string::npos) << refused.text();
        EXPECT_FALSE(std::filesystem::exists(dir.file("fw.TUF")));

        ChildProcess forced({CLI_PATH, "convert", "--force", "fw.h86"}, {.workingDirectory = dir.path()});
        EXPECT_EQ(forced.wait(60'000), 0) << forced.text();
        const std::string& said = forced.text();
        const auto warning = said.find("warning: fw.h86 line ");
        ASSERT_NE(warning, std::string::npos) << said;
        EXPECT_NE(said.find(c.fault, warning), std::string::npos) << said;
        EXPECT_NE(said.find("(converted anyway)", warning), std::string::npos) << said;
        EXPECT_TRUE(std::filesystem::exists(dir.file("fw.TUF")));
    }
}

// A unit's link and the pseudo-terminal it leads to are one unit: two jobs
// there would talk over each other, so nothing starts.
TEST_F(CliPtyTest, ALinkAndItsTargetAreRefusedAsTwoPorts)
{
    auto unit = startUnit({});
    writeFirmware("fw.h86", 2);
    const std::string target = std::filesystem::canonical(dir.file("unit")).string();
    for (const std::string command : {"upload", "check"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args{command, "--home", dir.path(), "--port", dir.file("unit"), "--port", target};
        if (command == "upload")
            args.push_back(dir.file("fw.h86"));
        auto job = cli(args);
        EXPECT_EQ(job->wait(10'000), 2) << job->text();
        EXPECT_NE(job->text().find("ports " + dir.file("unit") + " and " + target + " are the same device"),
                  std::string::npos)
            << job->text();
        EXPECT_FALSE(std::filesystem::exists(dir.file("uploads.jsonl")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("fw.TUF")));
    }
}

TEST_F(CliPtyTest, MissingPortAndUsageErrorsExitWithTwo)
{
    writeFirmware("fw.h86", 1);
    auto noPort = cli({"upload", "--home", dir.path(), "--port", dir.file("nothing-here"), dir.file("fw.h86")});
    EXPECT_EQ(noPort->wait(10'000), 2);
    EXPECT_NE(noPort->text().find("did not open"), std::string::npos) << noPort->text();
    auto noFile = cli({"upload", "--home", dir.path(), dir.file("missing.h86")});
    EXPECT_EQ(noFile->wait(10'000), 2);
    EXPECT_NE(noFile->text().find("missing.h86"), std::string::npos);
    auto usage = cli({"upload"});
    EXPECT_EQ(usage->wait(10'000), 2);
}

TEST_F(CliPtyTest, CheckTellsWhatTheUnitHolds)
{
    writeFirmware("fw.h86", 6);
    ASSERT_EQ(cli({"convert", "--home", dir.path(), dir.file("fw.h86")})->wait(60'000), 0);
    const std::string records = dir.read("fw.TUF");
    const std::string trailer = records.substr(records.size() - 4);
    struct Case {
        const char* name;
        std::vector<std::string> unit;
        int status;
        std::string said;
        std::string result;
    };
    for (const Case& c :
         {Case{"matching", {"--application", "--flash", dir.file("fw.TUF")}, 0, "Checksums match", "verified"},
          Case{"different", {"--application"}, 1, "Checksums different", "unit failure"},
          Case{"silent", {"--application", "--silent"}, 1, "Timed out waiting for SWR=", "time-out"},
          Case{"in its boot block", {}, 1, "Timed out waiting for SWR=", "time-out"}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.file("check.jsonl"));
        auto unit = startUnit(c.unit);
        auto check = cli({"check", "--home", dir.path(), "--port", dir.file("unit"), "--log", dir.file("check.jsonl"),
                          dir.file("fw.h86")});
        EXPECT_EQ(check->wait(30'000), c.status) << check->text();
        EXPECT_NE(check->text().find("File checksum: " + trailer), std::string::npos) << check->text();
        EXPECT_NE(check->text().find(c.said), std::string::npos) << check->text();
        const std::string log = dir.read("check.jsonl");
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find("\"kind\":\"check\""), std::string::npos) << log;
        EXPECT_NE(log.find("\"result\":\"" + c.result + "\""), std::string::npos) << log;
        unit->signal(SIGINT);
        EXPECT_EQ(unit->wait(5000), 0);
        // Nothing went to the unit but the queries.
        EXPECT_NE(unit->text().find("\"recordsAccepted\": 0"), std::string::npos) << unit->text();
    }
}

TEST_F(CliPtyTest, CheckWithoutAFilePrintsTheUnitsAnswers)
{
    auto unit = startUnit({"--application"});
    auto check = cli({"check", "--home", dir.path(), "--port", dir.file("unit")});
    EXPECT_EQ(check->wait(30'000), 0) << check->text();
    EXPECT_NE(check->text().find("Software version: 1.01"), std::string::npos) << check->text();
    EXPECT_NE(check->text().find("Unit checksum: 0000"), std::string::npos) << check->text();
    EXPECT_NE(dir.read("uploads.jsonl").find("\"kind\":\"check\""), std::string::npos);
}

// Without --port a job takes the port the program directory keeps: a typed
// device path whole, a port number through the port map.
TEST_F(CliPtyTest, WithoutAPortTheSavedOneIsUsed)
{
    auto unit = startUnit({"--application"});
    struct Case {
        const char* name;
        std::string saved;
    };
    for (const Case& c : {Case{"devicePath", dir.file("unit") + ",38400\r\n"}, Case{"portNumber", "2,38400\r\n"}}) {
        SCOPED_TRACE(c.name);
        dir.write("commsUP.txt", c.saved);
        ChildProcess::Options options;
        options.env = {"FLASHUPLOAD_COM2=" + dir.file("unit")};
        ChildProcess check({CLI_PATH, "check", "--home", dir.path()}, options);
        EXPECT_EQ(check.wait(30'000), 0) << check.text();
        EXPECT_NE(check.text().find("Software version: 1.01"), std::string::npos) << check.text();
    }
}

TEST_F(CliPtyTest, CheckEndsOnCtrlC)
{
    auto unit = startUnit({"--application", "--silent"});
    auto check = cli({"check", "--home", dir.path(), "--port", dir.file("unit")});
    ASSERT_TRUE(check->waitForOutput("Querying unit software version", 10'000)) << check->text();
    check->signal(SIGINT);
    EXPECT_EQ(check->wait(10'000), 130) << check->text();
    EXPECT_NE(check->text().find("Interrupted"), std::string::npos) << check->text();
}

} // namespace

namespace {

// A station's profile run from the command line, with the firmware pinned.
class CliProfileTest : public CliPtyTest {
protected:
    std::string profile(const std::string& settings)
    {
        writeFirmware("fw.h86", 12);
        std::ofstream(dir.file("line.json")) << "{\"job\": \"upload\", \"firmware\": \"fw.h86\", \"fast\": true, "
                                             << "\"ports\": [\"" << dir.file("unitA") << "\"], " << settings << "}";
        return dir.file("line.json");
    }
    std::string firmwareSha256()
    {
        ChildProcess sum({"/usr/bin/sha256sum", dir.file("fw.h86")});
        sum.wait(5000);
        return sum.text().substr(0, 64);
    }
};

TEST_F(CliProfileTest, AFirmwareFileOtherThanThePinnedOneExitsTwoBeforeAnyPortOpens)
{
    auto unit = startUnit({"--erase-ms", "100"}, "unitA");
    writeFirmware("fw.h86", 12);
    const std::string actual = firmwareSha256();
    std::string pinned = actual;
    pinned[5] = pinned[5] == 'a' ? 'b' : 'a';
    const std::string path = profile("\"firmwareSha256\": \"" + pinned + "\"");
    ChildProcess::Options options;
    options.separateErrors = true;
    ChildProcess job({CLI_PATH, "upload", "--continuous", "--profile", path, "--home", dir.path(), "--log",
                      dir.file("bench.jsonl")},
                     options);
    EXPECT_EQ(job.wait(20'000), 2) << job.text() << job.errors();
    EXPECT_NE(job.errors().find("is not the one the profile pins: its SHA-256 begins " + actual.substr(0, 12) +
                                ", the profile's " + pinned.substr(0, 12)),
              std::string::npos)
        << job.errors();
    EXPECT_NE(job.errors().find(dir.file("fw.h86")), std::string::npos) << job.errors();
    EXPECT_EQ(job.text().find("Opening Com Port"), std::string::npos) << job.text();
    EXPECT_TRUE(journalStartedLines(dir.read("bench.jsonl")).empty());
}

TEST_F(CliProfileTest, ALotOfTwoTakesItsSerialNumbersFromStandardInputAndEndsByItself)
{
    auto unit = startUnit({"--erase-ms", "100"}, "unitA");
    writeFirmware("fw.h86", 12);
    const std::string path =
        profile("\"lot\": 2, \"serials\": \"required\", \"firmwareSha256\": \"" + firmwareSha256() + "\"");
    ChildProcess::Options options;
    options.separateErrors = true;
    options.keepInputOpen = true;
    ChildProcess job({CLI_PATH, "upload", "--continuous", "--profile", path, "--home", dir.path(), "--log",
                      dir.file("bench.jsonl")},
                     options);
    ASSERT_TRUE(job.waitForOutput("[unitA] The next unit waits for its serial number: a line on standard input",
                                  20'000))
        << job.text() << job.errors();
    job.send("SN-1\n");
    ASSERT_TRUE(job.waitForOutput("Serial number SN-1 goes to port " + dir.file("unitA"), 10'000))
        << job.text() << job.errors();
    job.send("SN-1\r\n");
    ASSERT_TRUE(job.waitForErrors("Serial number SN-1 refused: it is already given to a unit in work", 10'000))
        << job.errors();
    unit->signal(SIGUSR1);
    // The unit's end is on record before its serial number is free.
    const auto units = [&] { return journalEndLines(dir.read("bench.jsonl")).size(); };
    for (int i = 0; i < 300 && units() < 1; ++i)
        job.waitForOutput("never printed", 100);
    ASSERT_EQ(units(), 1u) << job.text() << job.errors();
    job.send("SN-1\n");
    ASSERT_TRUE(job.waitForErrors("Serial number SN-1 refused: a unit with it has already passed", 10'000))
        << job.errors();
    job.send("SN-2\n");
    ASSERT_TRUE(job.waitForOutput("Serial number SN-2 goes to port", 10'000)) << job.text() << job.errors();
    unit->signal(SIGUSR1);
    EXPECT_EQ(job.wait(60'000), 0) << job.text() << job.errors();
    EXPECT_NE(job.text().find("Lot of 2 complete"), std::string::npos) << job.text();

    const std::vector<std::string> lines = journalEndLines(dir.read("bench.jsonl"));
    ASSERT_EQ(lines.size(), 3u) << dir.read("bench.jsonl");
    EXPECT_NE(lines[0].find("\"unitSerial\":\"SN-1\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"unitSerial\":\"SN-2\""), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("\"lot\":2,\"lotLeft\":0"), std::string::npos) << lines[2];

    // A serial number on record in the journal is refused in the next run.
    ChildProcess again({CLI_PATH, "upload", "--continuous", "--profile", path, "--home", dir.path(), "--log",
                        dir.file("bench.jsonl")},
                       options);
    ASSERT_TRUE(again.waitForOutput("Records: ", 20'000)) << again.text() << again.errors();
    again.send("SN-2\n");
    EXPECT_TRUE(again.waitForErrors("Serial number SN-2 refused: a unit with it has already passed", 10'000))
        << again.errors();
    again.signal(SIGINT);
    EXPECT_NE(again.wait(10'000), -1);
}

// Nothing waits in silence for a number that can no longer come: the run
// ends once standard input has.
TEST_F(CliProfileTest, TheEndOfStandardInputEndsTheRun)
{
    auto unit = startUnit({"--erase-ms", "100"}, "unitA");
    const std::string path = profile("\"serials\": \"required\"");
    ChildProcess::Options options;
    options.separateErrors = true;
    options.input = "";
    ChildProcess job({CLI_PATH, "upload", "--continuous", "--profile", path, "--home", dir.path()}, options);
    EXPECT_EQ(job.wait(20'000), 0) << job.text() << job.errors();
    EXPECT_NE(job.errors().find("standard input has ended: no more serial numbers; each port ends once its units "
                                "with one are done"),
              std::string::npos)
        << job.errors();
}

TEST_F(CliProfileTest, WhatTheProfileSetsMayNotBeGivenBesideIt)
{
    const std::string path = profile("\"baud\": 57600");
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    const Case cases[] = {
        {{"upload", "--continuous", "--profile", path, dir.file("fw.h86")}, "FILE is set by the profile (fw.h86)"},
        {{"upload", "--continuous", "--profile", path, "--port", "3"}, "--port is set by the profile"},
        {{"upload", "--continuous", "--profile", path, "--baud", "38400"}, "--baud is set by the profile"},
        {{"upload", "--continuous", "--profile", path, "--fast"}, "--fast is set by the profile"},
        {{"factory", "--continuous", "--profile", path}, "is for the upload job, not factory"},
        {{"upload", "--profile", path}, "--profile sets up a station: it goes with --continuous"},
        {{"check", "--profile", path}, "--profile goes with upload or factory"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), CLI_PATH);
        args.push_back("--home");
        args.push_back(dir.path());
        ChildProcess job(args);
        EXPECT_EQ(job.wait(10'000), 2) << job.text();
        EXPECT_NE(job.text().find(c.error), std::string::npos) << c.error << "\n" << job.text();
    }
}

} // namespace
