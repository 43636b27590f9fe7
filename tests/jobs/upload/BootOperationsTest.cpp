// The boot block's handshake and the erase, each run alone against a
// simulated unit in virtual time: a job of "handshake, erase, report" is
// these two and nothing else.

#include "tests/support/CaseName.h"
#include "tests/support/UnitFixture.h"

#include "jobs/upload/BootHandshake.h"
#include "jobs/upload/ClosingExchange.h"
#include "jobs/upload/FlashErase.h"
#include "jobs/upload/RecordTransfer.h"

namespace {

class BootOperationsTest : public UnitFixture {
protected:
    void openPort(sim::UnitConfig config)
    {
        makeForm(std::move(config));
        form->Serial1.setPort(1);
        form->Serial1.setBaudrate(38400);
        form->Serial1.setActive(true);
        ASSERT_TRUE(form->Serial1.Active());
    }

    JobContext& job() { return JobControlsTestAccess::context(*form); }

    // One tick of the line, then one of the operation.
    template <typename Operation> auto step(Operation& operation)
    {
        clock.now += SequencerTickSeconds;
        link->advance(SequencerTickUs);
        form->Serial1.pollNotifications();
        return operation.tick();
    }

    // Ticks until the operation ends; its outcome and the ticks it took.
    template <typename Operation> std::pair<typename Operation::Outcome, int> run(Operation& operation, int limit)
    {
        for (int tick = 1; tick <= limit; ++tick) {
            const auto outcome = step(operation);
            if (outcome != Operation::Outcome::Going)
                return {outcome, tick};
        }
        return {Operation::Outcome::Going, limit};
    }
};

TEST_F(BootOperationsTest, AUnitInItsBootBlockAnswersTheHandshake)
{
    openPort({});
    BootHandshake handshake(job(), false);
    const auto [outcome, ticks] = run(handshake, 100);
    EXPECT_EQ(outcome, BootHandshake::Outcome::Answered);
    EXPECT_LE(ticks, 3);
    EXPECT_EQ(link->unit().bootBlockPhase(), sim::BootBlock::Phase::AwaitGo);
    // Nothing on the unit has changed.
    EXPECT_EQ(link->unit().counters().recordsAccepted, 0u);
}

TEST_F(BootOperationsTest, ASilentUnitGetsAtMost251Handshakes)
{
    openPort({.silent = true});
    BootHandshake handshake(job(), false);
    const auto [outcome, ticks] = run(handshake, 1000);
    EXPECT_EQ(outcome, BootHandshake::Outcome::TimedOut);
    EXPECT_EQ(handshake.tries(), 251);
    EXPECT_EQ(ticks, 251);
}

TEST_F(BootOperationsTest, WaitingForAUnitNeverGivesUp)
{
    openPort({.silent = true});
    BootHandshake handshake(job(), true);
    EXPECT_EQ(run(handshake, 2000).first, BootHandshake::Outcome::Going);
    EXPECT_EQ(handshake.step(), 45);
}

struct EraseCase {
    const char* name;
    sim::UnitConfig unit;
    bool fast;
    FlashErase::Outcome outcome;
    std::string message; // the start of it
};

void PrintTo(const EraseCase& c, std::ostream* os)
{
    *os << c.name;
}

class EraseTable : public BootOperationsTest, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(EraseTable, HandshakeThenErase)
{
    const EraseCase& c = GetParam();
    openPort(c.unit);
    BootHandshake handshake(job(), false);
    ASSERT_EQ(run(handshake, 100).first, BootHandshake::Outcome::Answered);
    FlashErase erase(job(), c.fast);
    EXPECT_EQ(erase.step(), 54);
    const auto [outcome, ticks] = run(erase, 5000);
    EXPECT_EQ(outcome, c.outcome) << erase.message();
    EXPECT_EQ(erase.message().rfind(c.message, 0), 0u) << erase.message();
    EXPECT_EQ(history().at(0), "Got U,READY handshake");
    EXPECT_EQ(history().at(1), "Sending GO");
    if (c.outcome == FlashErase::Outcome::Erased) {
        EXPECT_EQ(history().back(), "Erase complete");
        EXPECT_EQ(link->unit().bootBlockPhase(), sim::BootBlock::Phase::AwaitRecord);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Units, EraseTable,
    ::testing::Values(
        EraseCase{"Erased", {.eraseTimeUs = 200'000}, false, FlashErase::Outcome::Erased, ""},
        // Reported erase errors are shown and the erase goes on.
        EraseCase{"ErrorsThenErased", {.eraseTimeUs = 200'000, .eraseErrorPairs = 3}, false,
                  FlashErase::Outcome::Erased, ""},
        EraseCase{"BlockTimeout", {.eraseTimeUs = 200'000, .eraseBlockTimeout = true}, false,
                  FlashErase::Outcome::Unexpected, "unexpected response: \nERASE BLOCK TIMEOUT"},
        EraseCase{"ErrorsWithoutEndHoldNoFastJob",
                  {.eraseTimeUs = 200'000, .eraseErrorPairs = 150}, true,
                  FlashErase::Outcome::TooManyErrors, "The unit reported more than 100 erase errors"},
        // An erase longer than the wait: 1000 ticks of 50 ms.
        EraseCase{"EraseOutlastsTheWait", {.eraseTimeUs = 60'000'000}, false, FlashErase::Outcome::TimedOut,
                  "Timed out waiting for Erase Complete/Timeout"}),
    CaseName());

// "handshake, erase, close": a unit given no records still thanks for the
// upload, and then re-boots.
TEST_F(BootOperationsTest, TheClosingExchangeEndsWithThankYou)
{
    openPort({.eraseTimeUs = 200'000});
    BootHandshake handshake(job(), false);
    ASSERT_EQ(run(handshake, 100).first, BootHandshake::Outcome::Answered);
    FlashErase erase(job(), false);
    ASSERT_EQ(run(erase, 100).first, FlashErase::Outcome::Erased);
    ClosingExchange closing(job());
    EXPECT_EQ(closing.step(), 73);
    EXPECT_EQ(step(closing), ClosingExchange::Outcome::Going);
    EXPECT_EQ(closing.step(), 74);
    EXPECT_EQ(run(closing, 100).first, ClosingExchange::Outcome::Written);
    EXPECT_EQ(form->View.Label15.caption(), "Upload done...");
    EXPECT_EQ(link->unit().stage(), sim::SimulatedUnit::Stage::Rebooting);
}

// The four operations of an upload, one after the other, as a recipe of a
// job would run them: the unit's flash then holds the file.
TEST_F(BootOperationsTest, RecordsGoAsTheUnitAsksUntilItHasAll)
{
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "paced");
        openPort({.eraseTimeUs = 200'000, .corruptEveryRecord = 3});
        const std::string file = makeRecordFile("records", 7);
        auto prepared = std::make_shared<PreparedUpload>(
            PreparedUpload{file, firmware::ReadRecordFile(file)});
        BootHandshake handshake(job(), false);
        ASSERT_EQ(run(handshake, 100).first, BootHandshake::Outcome::Answered);
        FlashErase erase(job(), fast);
        ASSERT_EQ(run(erase, 100).first, FlashErase::Outcome::Erased);
        RecordTransfer records(job(), prepared, fast, 0);
        EXPECT_EQ(records.step(), 66);
        EXPECT_EQ(run(records, 1000).first, RecordTransfer::Outcome::AllSent) << records.message();
        EXPECT_EQ(records.sent(), 7);
        // Every third arrival was damaged and went again: records 3, 5 and 7.
        EXPECT_EQ(records.resent(), 3);
        ClosingExchange closing(job());
        EXPECT_EQ(run(closing, 100).first, ClosingExchange::Outcome::Written);
        expectMemoryHoldsRecords(file, link->unit().mainMemory());
    }
}

TEST_F(BootOperationsTest, AUnitThatStopsAnsweringEndsAFastTransfer)
{
    openPort({.eraseTimeUs = 200'000, .dropEveryRecord = 1});
    const std::string file = makeRecordFile("silent", 3);
    auto prepared = std::make_shared<PreparedUpload>(PreparedUpload{file, firmware::ReadRecordFile(file)});
    BootHandshake handshake(job(), false);
    ASSERT_EQ(run(handshake, 100).first, BootHandshake::Outcome::Answered);
    FlashErase erase(job(), true);
    ASSERT_EQ(run(erase, 100).first, FlashErase::Outcome::Erased);
    // The unit writes each record but asks for no other: resent after each
    // silence, then given up.
    RecordTransfer records(job(), prepared, true, 0);
    EXPECT_EQ(run(records, 10'000).first, RecordTransfer::Outcome::GaveOut);
    EXPECT_EQ(records.endKind(), JobEnd::TimedOut);
    EXPECT_EQ(records.message().rfind("The unit stopped answering at block ", 0), 0u) << records.message();
}

} // namespace
