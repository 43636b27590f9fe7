// The version and checksum queries are the application's: a unit in its boot
// block, in the boot window before its application, re-booting or in the
// bootstrap loader leaves them unanswered, so a check can never take such a
// unit for one that runs its firmware.

#include "UnitHarness.h"

#include "sim/FlashRecords.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

namespace simtest {
namespace {

struct QueryCase {
    const char* name;
    sim::UnitConfig config;
    // Time after power-up before the queries.
    int64_t waitUs;
    sim::SimulatedUnit::Stage stage;
    std::string answer; // empty: none
};

void PrintTo(const QueryCase& c, std::ostream* os)
{
    *os << c.name;
}

class ApplicationQuery : public ::testing::TestWithParam<QueryCase> {};

TEST_P(ApplicationQuery, OnlyTheApplicationAnswers)
{
    const QueryCase& c = GetParam();
    UnitHarness harness(c.config);
    harness.wait(c.waitUs);
    ASSERT_EQ(harness.unit.stage(), c.stage) << sim::stageName(harness.unit.stage());
    harness.take();
    harness.send("<0000/SWR?\r", k9600);
    harness.wait(100'000);
    harness.send("<0000/FCS?\r", k9600);
    harness.wait(100'000);
    EXPECT_EQ(harness.take().text, c.answer);
}

std::vector<uint8_t> oneRecord()
{
    const std::string text = record(0x000080, 0) + "ABCD";
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The default boot window, after which a unit with firmware runs its application.
const int64_t kBootWindowUs = sim::UnitConfig{}.bootWindowUs;

INSTANTIATE_TEST_SUITE_P(
    Stages, ApplicationQuery,
    ::testing::Values(
        QueryCase{"BootBlock", {}, 0, sim::SimulatedUnit::Stage::BootBlock, ""},
        QueryCase{"PoweringUp", {.runsApplication = true, .powerOnDelayUs = 1'000'000}, 0,
                  sim::SimulatedUnit::Stage::PoweringUp, ""},
        QueryCase{"BootstrapLoader", {.jumpersFitted = true, .runsApplication = true}, 0,
                  sim::SimulatedUnit::Stage::BootstrapLoader, ""},
        QueryCase{"BootWindow", {.runsApplication = true}, 0, sim::SimulatedUnit::Stage::BootWindow, ""},
        // Erased memory sums to 0.
        QueryCase{"Application", {.runsApplication = true}, kBootWindowUs, sim::SimulatedUnit::Stage::Application,
                  ">0000/SWR=1.01\r\n>0000/FCS=Boot:5A3C Main:0000\r\n"},
        QueryCase{"ApplicationWithoutBootWindow", {.runsApplication = true, .bootWindowUs = 0}, 0,
                  sim::SimulatedUnit::Stage::Application, ">0000/SWR=1.01\r\n>0000/FCS=Boot:5A3C Main:0000\r\n"},
        // A block of 0..127 adds 8128 - 128 x 0xFF.
        QueryCase{"ApplicationWithRecords", {.runsApplication = true, .flashRecords = oneRecord()}, kBootWindowUs,
                  sim::SimulatedUnit::Stage::Application, ">0000/SWR=1.01\r\n>0000/FCS=Boot:5A3C Main:A040\r\n"}),
    CaseName());

struct RecordsCase {
    const char* name;
    std::string bytes;
    std::string fault; // empty: accepted
};

void PrintTo(const RecordsCase& c, std::ostream* os)
{
    *os << c.name;
}

class FlashRecordsCheck : public ::testing::TestWithParam<RecordsCase> {};

TEST_P(FlashRecordsCheck, NamesWhatIsWrong)
{
    const RecordsCase& c = GetParam();
    const std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(sim::recordsFault(bytes, sim::kMainMemorySize), c.fault);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FlashRecordsCheck,
    ::testing::Values(RecordsCase{"RecordsAndTrailer", record(0, 1) + record(0x80, 2) + "1234", ""},
                      RecordsCase{"RecordsAlone", record(0, 1), ""},
                      RecordsCase{"CutShort", record(0, 1).substr(0, 100),
                                  "its length 100 is not a whole number of 135-byte records"},
                      RecordsCase{"NotHexAddress", recordWithText("00G000", blockData(0)),
                                  "record 1 does not start with six hexadecimal address digits"},
                      RecordsCase{"BeyondTheMemory", record(0, 0) + record(sim::kMainMemorySize, 0),
                                  "record 2 lies beyond the end of the memory"}),
    CaseName());

} // namespace
} // namespace simtest
