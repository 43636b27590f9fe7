// A unit that holds working firmware starts in its boot block, which takes
// "U" into an upload for a short window before the application runs; an
// upload leaves firmware behind only once it has finished.

#include "UploadScripts.h"
#include "tests/support/CaseName.h"

namespace simtest {
namespace {

using Stage = sim::SimulatedUnit::Stage;

// Sent at 9600, the only rate the application hears. In the open window these bytes are ignored
// without being counted; once the boot block has taken "U" at 38400, all 11 count as garbage, as
// UInTheWindowStartsAnUpload expects.
const std::string kVersionQuery = "<0000/SWR?\r";
const std::string kChecksumQuery = "<0000/FCS?\r";
// The application's whole reply to kVersionQuery: each reply ends in CR LF, while each command
// ends in CR alone.
const std::string kVersion = ">0000/SWR=1.01\r\n";
// With failAtRequest = 2 the unit sends this where its second request would come, right after the
// first record.
const std::string kUploadFailed = "UPLOAD FAILED\r\n";

// Read from a default-built configuration, so the cases follow the simulator's default window
// instead of a copied number.
const int64_t kWindowUs = sim::UnitConfig{}.bootWindowUs;
// The window cases show that a byte is judged by when it ends: "U" sent at kWindowUs -
// kByteAt38400Us - 1 ends inside the window and is taken, while one sent a microsecond later ends
// at the close and counts as garbage.
constexpr int64_t kByteAt38400Us = sim::runDurationUs(1, k38400);

// Erased memory sums to 0 modulo 65536; a block of 0..127 adds
// 8128 - 128 x 0xFF, a block of zeros takes 128 x 0xFF off.
const std::string kCountingBlock = record(0x000080, 0);
// Worked from the rule above: 0 + 1 + ... + 127 = 8128 (0x1FC0), less 128 x 0xFF = 32640 (0x7F80),
// gives -0x5FC0, which is 0xA040 modulo 0x10000.
const std::string kCountingChecksum = "A040";
const std::string kZeroBlock = recordWithText("000100", std::string(128, '\0'));
// 0 - 0x7F80 modulo 0x10000 gives 0x8080.
const std::string kZeroChecksum = "8080";

// The flashRecords setting takes bytes, so a record's text becomes the flash the unit starts with.
std::vector<uint8_t> asVector(const std::string& bytes)
{
    return {bytes.begin(), bytes.end()};
}

// The boot part of the checksum is 5A3C in every case here; only the main part changes with what
// was written.
Script answersQueries(const std::string& checksum)
{
    return {send(kVersionQuery, k9600), expect(kVersion, k9600), send(kChecksumQuery, k9600),
            expect(">0000/FCS=Boot:5A3C Main:" + checksum + "\r\n", k9600)};
}

// The query tool's first try falls into the window; its retry is answered.
Script runsItsApplicationAfterPowerCycle(const std::string& checksum)
{
    // The power cycle opens a new window, so the first query goes unanswered. The whole window is
    // then waited out after that send, so the retry reaches the application.
    return Script{powerCycle(), send(kVersionQuery, k9600), nothing(), wait(kWindowUs)} + answersQueries(checksum);
}

// After five seconds, an unanswered query and a taken "U" together show that the unit has stayed
// in its boot block instead of starting an application.
Script waitsInItsBootBlockAfterPowerCycle()
{
    return {powerCycle(), waitMs(5000),      send(kVersionQuery, k9600),
            nothing(),    send("U", k38400), expect(kReady, k38400)};
}

Script uploadOf(const std::string& rec)
{
    return startUpload(k38400) + accepted(rec) + finishUpload(k38400);
}

std::vector<ExchangeCase> cases()
{
    // Firmware is marked as present but no records are given, so memory is erased and the main
    // checksum answers 0000.
    const sim::UnitConfig withFirmware{.runsApplication = true};
    // A "U" after the window, or with bootWindowUs = 0, counts as one byte of garbage. The cut
    // cases show that firmware is lost as soon as GO starts the erase, and an unfinished second
    // upload leaves none, even after a first upload had finished.
    return {
        // The window after power-up.
        {"UInTheWindowStartsAnUpload",
         withFirmware,
         Script{send("U", k38400), expect(kReady, k38400), waitMs(1000), send(kVersionQuery, k9600), nothing(),
                send("GO\r", k38400), expect(kGoEcho, k38400), waitMs(1500), expect(kEraseDone, k38400)} +
             accepted(kZeroBlock) + finishUpload(k38400),
         {mainByte(0x000100, 0x00), mainByte(0x000000, 0xFF)},
         {.records = 1, .garbage = kVersionQuery.size()},
         Stage::Rebooting},
        {"UAtTheLastMomentOfTheWindow",
         withFirmware,
         {wait(kWindowUs - kByteAt38400Us - 1), send("U", k38400), expect(kReady, k38400)},
         {},
         {},
         Stage::BootBlock},
        {"UJustAfterTheWindowIsGarbage",
         withFirmware,
         Script{wait(kWindowUs - kByteAt38400Us), send("U", k38400), nothing()} + answersQueries("0000"),
         {},
         {.garbage = 1},
         Stage::Application},
        {"UAtAnyRateInTheWindow",
         withFirmware,
         {send("U", k9600), expect(kReady, k9600), waitMs(1000), send("GO\r", k9600), expect(kGoEcho, k9600)},
         {},
         {},
         Stage::BootBlock},
        {"LeftAloneRunsItsApplication",
         {.runsApplication = true, .flashRecords = asVector(kCountingBlock)},
         Script{wait(kWindowUs)} + answersQueries(kCountingChecksum),
         {},
         {},
         Stage::Application},
        {"OtherBytesInTheWindowAreIgnored",
         withFirmware,
         Script{send(kVersionQuery, k9600), send("GO\r", k38400), nothing(), wait(kWindowUs)} + answersQueries("0000"),
         {},
         {.garbage = 0},
         Stage::Application},
        {"WindowStartsAfterThePowerOnDelay",
         {.runsApplication = true, .powerOnDelayUs = 300'000},
         {wait(300'000 + kWindowUs - kByteAt38400Us - 1), send("U", k38400), expect(kReady, k38400)},
         {},
         {},
         Stage::BootBlock},
        {"LongerWindow",
         {.runsApplication = true, .bootWindowUs = 2'000'000},
         {waitMs(1900), send(kVersionQuery, k9600), nothing(), send("U", k38400), expect(kReady, k38400)},
         {},
         {},
         Stage::BootBlock},
        {"NoWindow",
         {.runsApplication = true, .bootWindowUs = 0},
         Script{send("U", k38400), nothing()} + answersQueries("0000"),
         {},
         {.garbage = 1},
         Stage::Application},
        {"PowerCycledWhileThePcSendsU",
         withFirmware,
         {waitMs(1000), send("U", k38400), nothing(), powerCycle(), send("U", k38400), expect(kReady, k38400)},
         {},
         {.garbage = 1},
         Stage::BootBlock},
        {"WithoutFirmwareWaitsForEver", {}, waitsInItsBootBlockAfterPowerCycle(), {}, {}, Stage::BootBlock},

        // What an upload leaves.
        {"FinishedUploadRunsAfterTheWindow",
         {},
         uploadOf(kZeroBlock) + Script{waitMs(2000)} + runsItsApplicationAfterPowerCycle(kZeroChecksum),
         {mainByte(0x000100, 0x00)},
         {.records = 1},
         Stage::Application},
        {"PowerCycledWhileRebooting",
         {},
         uploadOf(kZeroBlock) + runsItsApplicationAfterPowerCycle(kZeroChecksum),
         {},
         {.records = 1},
         Stage::Application},
        {"SecondUploadThroughTheWindow",
         {},
         uploadOf(kCountingBlock) + Script{waitMs(2000), powerCycle()} + uploadOf(kZeroBlock) + Script{waitMs(2000)} +
             runsItsApplicationAfterPowerCycle(kZeroChecksum),
         {mainByte(0x000080, 0xFF), mainByte(0x000100, 0x00)},
         {.records = 2},
         Stage::Application},
        {"UTakenButNoGoKeepsTheFirmware",
         withFirmware,
         Script{send("U", k38400), expect(kReady, k38400), send("HELLO\r", k38400),
                expect("INVALID START\r\n", k38400)} +
             runsItsApplicationAfterPowerCycle("0000"),
         {},
         {},
         Stage::Application},
        {"CutDuringTheErase",
         withFirmware,
         Script{send("U", k38400), expect(kReady, k38400), send("GO\r", k38400), expect(kGoEcho, k38400), waitMs(100)} +
             waitsInItsBootBlockAfterPowerCycle(),
         {},
         {},
         Stage::BootBlock},
        {"CutBetweenRecords",
         withFirmware,
         startUpload(k38400) + accepted(kCountingBlock) + waitsInItsBootBlockAfterPowerCycle(),
         {mainByte(0x000080, 0x00)},
         {.records = 1},
         Stage::BootBlock},
        {"SecondUploadCutBeforeItsEnd",
         {},
         uploadOf(kCountingBlock) + Script{waitMs(2000), powerCycle()} + startUpload(k38400) + accepted(kZeroBlock) +
             waitsInItsBootBlockAfterPowerCycle(),
         {mainByte(0x000080, 0xFF), mainByte(0x000100, 0x00)},
         {.records = 2},
         Stage::BootBlock},
        {"UploadFailed",
         {.runsApplication = true, .failAtRequest = 2},
         startUpload(k38400) + Script{send(kCountingBlock, k38400), expect(kUploadFailed, k38400)} +
             waitsInItsBootBlockAfterPowerCycle(),
         {},
         {.records = 1, .faults = 1},
         Stage::BootBlock},
        {"EraseTimedOut",
         {.runsApplication = true, .eraseBlockTimeout = true},
         Script{send("U", k38400), expect(kReady, k38400), send("GO\r", k38400), expect(kGoEcho, k38400), waitMs(1500),
                expect("ERASE BLOCK TIMEOUT: 0000\r\n", k38400)} +
             waitsInItsBootBlockAfterPowerCycle(),
         {},
         {.faults = 1},
         Stage::BootBlock},
    };
}

class BootWindowExchange : public testing::TestWithParam<ExchangeCase> {};

TEST_P(BootWindowExchange, FollowsTheScript)
{
    runExchange(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Unit, BootWindowExchange, testing::ValuesIn(cases()), caseName);

// The summary tells where a unit with firmware is while its window is open.
struct SummaryCase {
    const char* name;
    // Only Send and Wait steps are played; expected replies and power cycles are skipped, so these
    // cases check the summary, not the traffic.
    Script script;
    const char* stage;
    // Empty for a unit in its application, so the check looks for an empty phase value.
    const char* phase;
    // Compared with holdsFirmware(), which turns false as soon as GO begins the erase.
    bool holdsFirmware;
};

void PrintTo(const SummaryCase& c, std::ostream* os)
{
    *os << c.name;
}

class BootWindowSummary : public testing::TestWithParam<SummaryCase> {};

TEST_P(BootWindowSummary, NamesStageAndPhase)
{
    const SummaryCase& c = GetParam();
    // Every summary case starts from a unit with firmware and erased memory, so the window opens
    // at power-up.
    UnitHarness harness({.runsApplication = true});
    for (const Step& step : c.script) {
        if (step.kind == Step::Kind::Send)
            harness.send(step.text, step.baud);
        else if (step.kind == Step::Kind::Wait)
            harness.wait(step.us);
    }
    // The searches below match the exact text "key": "value" with one space after the colon, so
    // changing the JSON spacing breaks them even though the meaning stays the same.
    const std::string json = harness.unit.summaryJson();
    EXPECT_NE(json.find("\"stage\": \"" + std::string(c.stage) + "\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"phase\": \"" + std::string(c.phase) + "\""), std::string::npos) << json;
    EXPECT_EQ(harness.unit.holdsFirmware(), c.holdsFirmware);
}

// The Erasing case sends GO straight after "U" with no wait, so firmware is already reported gone
// while the erase runs.
INSTANTIATE_TEST_SUITE_P(
    Unit, BootWindowSummary,
    testing::Values(SummaryCase{"WindowOpen", {}, "boot-window", "await-autobaud", true},
                    SummaryCase{"UTaken", {send("U", k38400)}, "boot-block", "await-go", true},
                    SummaryCase{"Erasing", {send("U", k38400), send("GO\r", k38400)}, "boot-block", "erasing", false},
                    SummaryCase{"WindowPassed", {wait(kWindowUs)}, "application", "", true}),
    CaseName());

} // namespace
} // namespace simtest
