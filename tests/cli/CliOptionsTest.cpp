#include "cli/CliOptions.h"
#include "jobs/JobKinds.h"

#include <gtest/gtest.h>

namespace {

TEST(CliOptions, ReadsCommandsAndOptions)
{
    CliOptions o = parseCliOptions({"upload", "--port", "/tmp/unit", "--baud=57600", "--capture", "fw.h86"});
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.command, "upload");
    EXPECT_EQ(o.ports, std::vector<std::string>{"/tmp/unit"});
    EXPECT_EQ(*o.baud, "57600");
    EXPECT_TRUE(o.capture);
    EXPECT_FALSE(o.fast);
    EXPECT_EQ(o.file, "fw.h86");
    o = parseCliOptions({"factory", "--conversion-image", "--yes", "--fast", "--home", "/h"});
    EXPECT_EQ(o.error, "");
    EXPECT_TRUE(o.conversionImage);
    EXPECT_TRUE(o.yes);
    EXPECT_TRUE(o.fast);
    o = parseCliOptions({"upload", "--log", "/var/log/bench.jsonl", "fw.h86"});
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(*o.log, "/var/log/bench.jsonl");
    EXPECT_EQ(parseCliOptions({"convert", "--log", "x", "fw.h86"}).error, "--log goes with upload, factory or check");
    EXPECT_EQ(*o.home, "/h");
}

TEST(CliOptions, CheckTakesOnePortAndAnOptionalFile)
{
    struct Case {
        std::vector<std::string> args;
        std::string error;
        std::string file;
    };
    const Case cases[] = {
        {{"check"}, "", ""},
        {{"check", "--port", "/dev/ttyUSB0", "--log", "c.jsonl", "--force", "fw.h86"}, "", "fw.h86"},
        {{"check", "a", "b"}, "unexpected argument b", ""},
        {{"check", "--port", "1", "--port", "2"}, "", ""},
        {{"check", "--ports", "1-3", "fw.TUF"}, "", "fw.TUF"},
        {{"check", "--baud", "9600"}, "--baud goes with upload", ""},
        {{"check", "--fast"}, "--fast goes with upload or factory", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CliOptions o = parseCliOptions(c.args);
        EXPECT_EQ(o.error, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(o.command, "check");
            EXPECT_EQ(o.file, c.file);
        }
    }
}

// Each kind of job is a command, in the usage, with the options its row
// gives it and none of the others.
TEST(CliOptions, EveryKindOfJobIsACommandWithItsOptions)
{
    const struct {
        bool JobKindRow::*takes;
        std::vector<std::string> words;
    } options[] = {{&JobKindRow::fast, {"--fast"}},
                   {&JobKindRow::force, {"--force"}},
                   {&JobKindRow::baud, {"--baud", "57600"}},
                   {&JobKindRow::continuous, {"--continuous"}},
                   {&JobKindRow::skipCurrent, {"--skip-current"}},
                   {&JobKindRow::conversionImage, {"--conversion-image"}},
                   {&JobKindRow::log, {"--station-name", "bench 3"}},
                   {&JobKindRow::log, {"--operator", "A. Operator"}},
                   {&JobKindRow::log, {"--work-order=WO-1234"}},
                   {&JobKindRow::log, {"--unit-serial", "SN4711"}}};
    for (const JobKindRow& row : jobKinds()) {
        SCOPED_TRACE(row.command);
        std::vector<std::string> args{row.command};
        if (row.file == JobKindRow::File::Needed)
            args.push_back("fw.h86");
        EXPECT_EQ(parseCliOptions(args).error, "");
        EXPECT_NE(cliUsage().find(std::string("flashupload-cli ") + row.command), std::string::npos);
        for (const auto& option : options) {
            std::vector<std::string> with = args;
            with.insert(with.begin() + 1, option.words.begin(), option.words.end());
            const std::string error = parseCliOptions(with).error;
            EXPECT_EQ(error.empty(), row.*option.takes) << option.words[0] << ": " << error;
        }
    }
}

TEST(CliOptions, RefusesWordsThatAreOff)
{
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    for (const Case& c : {Case{{}, "no command given"}, Case{{"flash"}, "unknown command flash"},
                          Case{{"upload"}, "upload needs a FILE"}, Case{{"convert", "a", "b"}, "unexpected argument b"},
                          Case{{"ports", "--port"}, "--port needs a value"},
                          Case{{"ports", "--fast"}, "--fast goes with upload or factory"},
                          Case{{"factory", "--baud", "9600"}, "--baud goes with upload"},
                          Case{{"upload", "--conversion-image", "f"}, "--conversion-image goes with factory"},
                          Case{{"check", "--skip-current"}, "--skip-current goes with upload"},
                          Case{{"convert", "--operator", "A", "f"}, "--operator goes with upload, factory or check"},
                          Case{{"records"}, "records needs what to do: push, report or unit"},
                          Case{{"records", "report"},
                               "records report reads either journals (--log FILE) or the database (--from URL)"},
                          Case{{"records", "report", "--log", "a", "--from", "u"},
                               "records report reads either journals (--log FILE) or the database (--from URL)"},
                          Case{{"records", "report", "--log", "a", "--since", "monday"},
                               "--since monday is not a date: give YYYY-MM-DD"},
                          Case{{"records", "report", "--log", "a", "--fast"},
                               "records report takes only --log or --from, --since and --json"},
                          Case{{"records", "unit", "--log", "a"}, "records unit needs the unit's SERIAL"},
                          Case{{"records", "unit", "SN1", "--from", "u", "--json"},
                               "records unit takes only --log or --from"},
                          Case{{"upload", "--since", "2026-12-01", "f"}, "--since goes with records report or unit"},
                          Case{{"records", "pull"}, "unknown records command pull"},
                          Case{{"records", "push", "--to", "u"}, "records push needs --log FILE, the journal to send"},
                          Case{{"records", "push", "--log", "f"}, "records push needs --to URL, the database to send to"},
                          Case{{"records", "push", "--log", "f", "--to", "u", "--fast"},
                               "records push takes only --log and --to"},
                          Case{{"records", "push", "--log", "f", "--to", "u", "x"}, "unexpected argument x"},
                          Case{{"upload", "--to", "u", "f"}, "--to goes with records push"},
                          Case{{"upload", "--unit-serial", "SN1", "--continuous", "f"},
                               "--unit-serial names one unit: it does not go with --continuous"},
                          Case{{"check", "--unit-serial", "SN1", "--ports", "1-2"},
                               "--unit-serial names one unit: it does not go with several ports"},
                          Case{{"upload", "--skip-current", "--continuous", "f"},
                               "--skip-current does not go with --continuous: each unit would need a second "
                               "power-cycle"}}) {
        EXPECT_EQ(parseCliOptions(c.args).error, c.error);
    }
}

// An empty or out-of-range value never stands for the default: an unset
// variable must not reach port 1 or the default log.
TEST(CliOptions, EmptyAndOutOfRangeValuesAreUsageErrors)
{
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::string rates = "give one of 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600";
    const Case cases[] = {
        {{"upload", "--port", "", "fw.h86"}, "--port is given an empty value"},
        {{"upload", "--port=", "fw.h86"}, "--port is given an empty value"},
        {{"upload", "--ports", "", "fw.h86"}, "--ports is given an empty value"},
        {{"upload", "--home", "", "fw.h86"}, "--home is given an empty value"},
        {{"upload", "--log=", "fw.h86"}, "--log is given an empty value"},
        {{"upload", "--unit-serial=", "fw.h86"}, "--unit-serial is given an empty value"},
        {{"upload", "--baud", "", "fw.h86"}, "--baud is given an empty value"},
        {{"upload", "--baud", "0", "fw.h86"}, "--baud 0 is not a valid baud rate: " + rates},
        {{"upload", "--baud", "115200", "fw.h86"}, "--baud 115200 is not a valid baud rate: " + rates},
        {{"upload", "--baud", "38400x", "fw.h86"}, "--baud 38400x is not a valid baud rate: " + rates},
        {{"upload", "--baud", "-9600", "fw.h86"}, "--baud -9600 is not a valid baud rate: " + rates},
        {{"upload", "--baud", "9600", "fw.h86"}, ""},
        {{"upload", "--baud", "57600", "fw.h86"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(parseCliOptions(c.args).error, c.error);
    }
}

TEST(CliOptions, DoubleDashEndsTheOptions)
{
    CliOptions o = parseCliOptions({"convert", "--", "--fw.h86"});
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.command, "convert");
    EXPECT_EQ(o.file, "--fw.h86");
    o = parseCliOptions({"upload", "--port", "2", "--", "--capture"});
    EXPECT_EQ(o.error, "");
    EXPECT_FALSE(o.capture);
    EXPECT_EQ(o.file, "--capture");
    o = parseCliOptions({"--", "upload", "-"});
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.file, "-");
    EXPECT_EQ(parseCliOptions({"convert", "--", "a", "b"}).error, "unexpected argument b");
}

} // namespace
