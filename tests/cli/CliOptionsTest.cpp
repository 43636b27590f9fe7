#include "cli/CliOptions.h"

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
    EXPECT_EQ(parseCliOptions({"convert", "--log", "x", "fw.h86"}).error, "--log goes with upload or factory");
    EXPECT_EQ(*o.home, "/h");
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
                          Case{{"upload", "--conversion-image", "f"}, "--conversion-image goes with factory"}}) {
        EXPECT_EQ(parseCliOptions(c.args).error, c.error);
    }
}

} // namespace
