// unitsim's command line: what each option sets, and the messages for
// command lines that cannot be used.

#include "sim/UnitsimOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// A command line that must parse, with checks run on the resulting options.
struct GoodCase {
    const char* name;
    Args args;
    std::function<void(const sim::UnitsimOptions&)> check;
};

TEST(UnitsimOptions, OptionsSetTheUnit)
{
    // 344 hex digits of C, which give 172 bytes of 0xCC, the vector the factory case expects.
    const std::string loader2(344, 'C');
    const std::vector<GoodCase> cases = {
        {"defaults",
         {"--link", "/tmp/unit"},
         [](const sim::UnitsimOptions& o) {
             // Only --link is given, so every other field shows its default.
             EXPECT_EQ(o.linkPath, "/tmp/unit");
             EXPECT_FALSE(o.unit.jumpersFitted);
             EXPECT_EQ(o.unit.eraseTimeUs, 1'500'000);
             EXPECT_EQ(o.unit.rebootTimeUs, 2'000'000);
             EXPECT_EQ(o.unit.identificationByte, 0xD5);
             EXPECT_TRUE(o.unit.expectedLoader2.empty());
             EXPECT_EQ(o.unit.adapterLatencyUs, 0);
             EXPECT_FALSE(o.unit.runsApplication);
             EXPECT_EQ(o.unit.bootWindowUs, 500'000);
         }},
        {"timings",
         {"--link=/tmp/u", "--erase-ms", "50", "--reboot-ms=100", "--write-ms", "3", "--power-on-ms", "7",
          "--erase-error-interval-ms", "20", "--frame-gap-ms", "9", "--latency-ms", "16", "--boot-window-ms", "250"},
         [](const sim::UnitsimOptions& o) {
             // Both the --opt value and --opt=value forms are accepted, and each -ms option is
             // stored in microseconds: --erase-ms 50 becomes 50'000.
             EXPECT_EQ(o.linkPath, "/tmp/u");
             EXPECT_EQ(o.unit.eraseTimeUs, 50'000);
             EXPECT_EQ(o.unit.rebootTimeUs, 100'000);
             EXPECT_EQ(o.unit.recordWriteTimeUs, 3'000);
             EXPECT_EQ(o.unit.powerOnDelayUs, 7'000);
             EXPECT_EQ(o.unit.eraseErrorIntervalUs, 20'000);
             EXPECT_EQ(o.unit.frameGapUs, 9'000);
             EXPECT_EQ(o.unit.adapterLatencyUs, 16'000);
             EXPECT_EQ(o.unit.bootWindowUs, 250'000);
         }},
        {"faults",
         {"--link",
          "u",
          "--erase-errors",
          "2",
          "--erase-error-code",
          "0x3c",
          "--erase-timeout",
          "--corrupt-every",
          "3",
          "--drop-every",
          "4",
          "--fail-at",
          "5",
          "--vanish-after",
          "6",
          "--bad-checksum-every",
          "7",
          "--noise",
          "12.5",
          "--seed",
          "99",
          "--silent"},
         [](const sim::UnitsimOptions& o) {
             // --erase-timeout takes no value, so the word after it is read as the next option.
             EXPECT_EQ(o.unit.eraseErrorPairs, 2);
             // 0x3c, with its prefix and in lower case, parses as 0x3C.
             EXPECT_EQ(o.unit.eraseErrorCode, 0x3C);
             EXPECT_TRUE(o.unit.eraseBlockTimeout);
             EXPECT_EQ(o.unit.corruptEveryRecord, 3);
             EXPECT_EQ(o.unit.dropEveryRecord, 4);
             EXPECT_EQ(o.unit.failAtRequest, 5);
             EXPECT_EQ(o.unit.vanishAfterRecords, 6);
             EXPECT_EQ(o.unit.badChecksumEveryCommand, 7);
             // --noise accepts a fraction, unlike the -ms options, which reject 1.5 among the bad
             // cases.
             EXPECT_DOUBLE_EQ(o.unit.noiseBytesPerSecond, 12.5);
             EXPECT_EQ(o.unit.noiseSeed, 99u);
             EXPECT_TRUE(o.unit.silent);
         }},
        {"factory",
         {"--link", "u", "--jumpers", "--id-byte", "b5", "--loader2", loader2, "--quiet", "--ready-file", "r"},
         [](const sim::UnitsimOptions& o) {
             EXPECT_TRUE(o.unit.jumpersFitted);
             // Without a prefix the value is still read as hex, so b5 becomes 0xB5.
             EXPECT_EQ(o.unit.identificationByte, 0xB5);
             EXPECT_EQ(o.unit.expectedLoader2, std::vector<uint8_t>(172, 0xCC));
             EXPECT_TRUE(o.quiet);
             EXPECT_EQ(o.readyFile, "r");
         }},
        {"application",
         {"--link", "u", "--application"},
         [](const sim::UnitsimOptions& o) {
             EXPECT_TRUE(o.unit.runsApplication);
             // --application alone loads no flash records and keeps the default 500 ms boot
             // window.
             EXPECT_TRUE(o.unit.flashRecords.empty());
             EXPECT_EQ(o.unit.bootWindowUs, 500'000);
         }},
        {"application at once",
         {"--link", "u", "--application", "--boot-window-ms=0"},
         [](const sim::UnitsimOptions& o) {
             EXPECT_TRUE(o.unit.runsApplication);
             // Zero is allowed here, though -1 and 0.5 are refused among the bad cases.
             EXPECT_EQ(o.unit.bootWindowUs, 0);
         }},
        {"help needs no link", {"--help"}, [](const sim::UnitsimOptions& o) { EXPECT_TRUE(o.help); }},
        {"version needs no link", {"--version"}, [](const sim::UnitsimOptions& o) { EXPECT_TRUE(o.version); }},
    };
    for (const GoodCase& c : cases) {
        // Each case is traced by its name so that a failed check points to it.
        SCOPED_TRACE(c.name);
        // An exception from parsing is not caught here, so it fails the whole test.
        c.check(sim::parseUnitsimOptions(c.args));
    }
}

// Each part must appear somewhere in the error text; the rest of the wording is free.
struct BadCase {
    Args args;
    std::vector<std::string> messageParts;
};

TEST(UnitsimOptions, UnusableCommandLinesNameTheFault)
{
    // An empty command line fails for the missing link, while --help or --version alone pass in
    // the good cases. Values outside a range name it, as --latency-ms 256 reports from 0 to 255.
    const std::vector<BadCase> cases = {
        {{}, {"--link PATH is required"}},
        {{"--link"}, {"--link needs a value PATH"}},
        {{"--link", "u", "--erase-ms", "-5"}, {"--erase-ms", "'-5'"}},
        {{"--link", "u", "--reboot-ms", "1.5"}, {"--reboot-ms", "'1.5'"}},
        {{"--link", "u", "--reboot-ms", "86400001"}, {"--reboot-ms", "'86400001'"}},
        {{"--link", "u", "--boot-window-ms", "-1"}, {"--boot-window-ms", "milliseconds", "'-1'"}},
        {{"--link", "u", "--boot-window-ms", "0.5"}, {"--boot-window-ms", "'0.5'"}},
        {{"--link", "u", "--boot-window-ms"}, {"--boot-window-ms needs a value MS"}},
        {{"--link", "u", "--corrupt-every", "x"}, {"--corrupt-every", "'x'"}},
        {{"--link", "u", "--latency-ms", "256"}, {"--latency-ms", "from 0 to 255", "'256'"}},
        {{"--link", "u", "--id-byte", "D55"}, {"--id-byte", "'D55'"}},
        {{"--link", "u", "--id-byte", "G1"}, {"--id-byte", "'G1'"}},
        {{"--link", "u", "--noise", "fast"}, {"--noise", "'fast'"}},
        {{"--link", "u", "--noise", "-1"}, {"--noise", "'-1'"}},
        {{"--link", "u", "--loader2", "ABC"}, {"--loader2", "344 hexadecimal digits (3 given)"}},
        {{"--link", "u", "--loader2", std::string(343, 'A') + "Z"}, {"--loader2", "344 hexadecimal digits"}},
        {{"--link", "u", "--frobnicate"}, {"unknown option '--frobnicate'"}},
        {{"--link", "u", "--jumpers=yes"}, {"--jumpers takes no value", "'yes'"}},
        {{"--link", "u", "--flash", "/nonexistent/fw.TUF"}, {"--flash /nonexistent/fw.TUF: cannot be read"}},
    };
    for (const BadCase& c : cases) {
        std::string line;
        for (const std::string& arg : c.args)
            line += arg.substr(0, 20) + " ";
        SCOPED_TRACE(line);
        try {
            sim::parseUnitsimOptions(c.args);
            // Reached only when parsing did not throw.
            ADD_FAILURE() << "accepted";
        } catch (const sim::UsageError& error) {
            for (const std::string& part : c.messageParts)
                EXPECT_NE(std::string(error.what()).find(part), std::string::npos) << error.what();
        }
    }
}

} // namespace
