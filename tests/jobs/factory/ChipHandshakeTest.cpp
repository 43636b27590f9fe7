// The C161 bootstrap loader's handshake run alone against simulated units in
// virtual time: the chip's identification byte, another chip's, none.

#include "jobs/factory/BootstrapTransfer.h"
#include "jobs/factory/ChipHandshake.h"
#include "jobs/factory/FactoryLimits.h"
#include "tests/support/CaseName.h"
#include "tests/support/UnitFixture.h"

namespace {

// Runs the C161 loader handshake, and then the bootstrap transfer, on their own against a
// simulated unit in virtual time. Each table case opens Serial1 at the loader baud. It then
// repeats advance, pollNotifications and tick until the outcome leaves Going, and checks the
// outcome, the message and the tick it ended on. The advance, poll, tick order lets each tick see
// what the unit sent during that advance. BootstrapAlone wraps the same order in step and starts
// the transfer only after the handshake has reported Identified.
struct ChipCase {
    const char* name;
    sim::UnitConfig unit;
    ChipHandshake::Outcome outcome;
    std::string message;
    int ticks; // the tick it ended on
};

// gtest prints a case by its name only, so the unit config and the expectations never need to be
// printable.
void PrintTo(const ChipCase& c, std::ostream* os)
{
    *os << c.name;
}

// makeForm, form and link come from UnitFixture; the table supplies one ChipCase per run.
class ChipHandshakeTable : public UnitFixture, public ::testing::WithParamInterface<ChipCase> {};

TEST_P(ChipHandshakeTable, ZeroByteUntilTheChipAnswers)
{
    const ChipCase& c = GetParam();
    makeForm(c.unit);
    form->Serial1.setPort(1);
    form->Serial1.setBaudrate(factory::LoaderBaud);
    form->Serial1.setActive(true);
    ChipHandshake chip(JobControlsTestAccess::context(*form), false);
    // The step number is already 544 before any tick. FactoryFailureTest sees the same number as
    // SeqState while the zero byte is being resent.
    EXPECT_EQ(chip.step(), 544);
    ChipHandshake::Outcome outcome = ChipHandshake::Outcome::Going;
    int ticks = 0;
    // The 1000-tick cap stops a handshake that never leaves Going from hanging the test; that case
    // then fails on its outcome and tick count.
    while (outcome == ChipHandshake::Outcome::Going && ticks < 1000) {
        // The count rises before the tick runs, so it includes the ending tick: 2 means the answer
        // was seen on the second tick.
        ++ticks;
        link->advance(SequencerTickUs);
        form->Serial1.pollNotifications();
        outcome = chip.tick();
    }
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(chip.message(), c.message);
    EXPECT_EQ(ticks, c.ticks);
}

INSTANTIATE_TEST_SUITE_P(
    Chips, ChipHandshakeTable,
    ::testing::Values(
        ChipCase{"Ours", {.jumpersFitted = true}, ChipHandshake::Outcome::Identified, "", 2},
        ChipCase{"OursWithB5",
                 {.jumpersFitted = true, .identificationByte = 0xB5},
                 ChipHandshake::Outcome::Identified,
                 "",
                 2},
        ChipCase{"Another",
                 {.jumpersFitted = true, .identificationByte = 0x12},
                 ChipHandshake::Outcome::WrongChip,
                 "Got C161 response: 0x12",
                 2},
        // In its boot block the unit does not answer a zero byte: a zero byte
        // every five ticks, then the time-out.
        ChipCase{
            "NoChip", {}, ChipHandshake::Outcome::TimedOut, "Timed out waiting for response to initial character", 47}),
    CaseName());

class BootstrapAlone : public UnitFixture {
protected:
    // The operation's return value is passed straight back, so one helper serves both
    // ChipHandshake and BootstrapTransfer with their own Outcome types.
    template <typename Operation> auto step(Operation& operation)
    {
        link->advance(SequencerTickUs);
        form->Serial1.pollNotifications();
        return operation.tick();
    }
};

// The chip woken, then the loaders and the bootstrap image, alone: a chip
// that answers every command wrongly is given up after five tries of one.
TEST_F(BootstrapAlone, LoadsTheImageOrGivesUpOnBadChecksums)
{
    struct Case {
        int badChecksumEvery;
        BootstrapTransfer::Outcome outcome;
        std::string message;
    };
    for (const Case& c :
         {Case{0, BootstrapTransfer::Outcome::Loaded, ""},
          Case{1, BootstrapTransfer::Outcome::Failed, "Problem - got bad checksum 5 times, bad cable?"}}) {
        SCOPED_TRACE(c.badChecksumEvery);
        // With badChecksumEveryCommand 0 the image loads. With 1, every command is answered
        // wrongly and the transfer ends in Failed after five tries.
        makeForm({.jumpersFitted = true, .badChecksumEveryCommand = c.badChecksumEvery});
        form->Serial1.setPort(1);
        form->Serial1.setBaudrate(factory::LoaderBaud);
        form->Serial1.setActive(true);
        ChipHandshake chip(JobControlsTestAccess::context(*form), false);
        ChipHandshake::Outcome woken = ChipHandshake::Outcome::Going;
        for (int i = 0; i < 100 && woken == ChipHandshake::Outcome::Going; ++i)
            woken = step(chip);
        // ASSERT rather than EXPECT, because the transfer is only meaningful once the chip is
        // identified; a failure here ends the test.
        ASSERT_EQ(woken, ChipHandshake::Outcome::Identified);
        BootstrapTransfer bootstrap(JobControlsTestAccess::context(*form));
        BootstrapTransfer::Outcome outcome = BootstrapTransfer::Outcome::Going;
        for (int i = 0; i < 5000 && outcome == BootstrapTransfer::Outcome::Going; ++i)
            outcome = step(bootstrap);
        EXPECT_EQ(outcome, c.outcome) << bootstrap.message();
        EXPECT_EQ(bootstrap.message(), c.message);
        // The end record must have been reached exactly when the image loaded, and not on the
        // bad-checksum path.
        EXPECT_EQ(bootstrap.endRecordSeen, c.outcome == BootstrapTransfer::Outcome::Loaded);
    }
}

} // namespace
