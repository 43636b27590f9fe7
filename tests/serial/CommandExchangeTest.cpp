/*
 * Tests the exchange with a unit over the form's serial link. ReplyWait ticks look in the
 * UnitLink's received text for a token and its terminator. sendCommand frames and writes commands,
 * SendHexBytes and the bootstrap transfer turn hex text into bytes, and received text is cut and
 * captured. Each test starts from an activated form with Serial1 open, feeds bytes through the
 * fixture's port, and checks what the fixture's line was written and what the link still holds.
 */
#include "app/gui/ButtonRequests.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/CaseName.h"

#include "jobs/factory/BootstrapTransfer.h"
#include "jobs/link/ReplyWait.h"

namespace {

class ExchangeTest : public CoreFixture {
protected:
    // The form is activated before Serial1 is opened, so every test begins with the port already
    // active.
    void SetUp() override
    {
        CoreFixture::SetUp();
        form->FormActivate();
        form->Serial1.setActive(true);
    }
};

// One tick of a wait: rx is placed in the link, and expected and the terminator choice go to the
// tick. reply is what the tick must hand back, with empty meaning it keeps waiting, and rest is
// what the link must still hold afterwards.
struct WaitCase {
    const char* name;
    std::string rx;
    std::string expected;
    bool lineFeed;
    std::string reply; // empty: nothing delivered
    std::string rest;
};

// Gives each case its name in test output instead of a dump of its strings.
void PrintTo(const WaitCase& c, std::ostream* os)
{
    *os << c.name;
}

class WaitReplyTest : public ExchangeTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitReplyTest, DeliversUpToTheTerminator)
{
    const WaitCase& c = GetParam();
    UnitLink& link = JobControlsTestAccess::link(*form);
    link.receive(c.rx);
    ReplyWait wait(1000, "waiting for it");
    // The reply runs from the start of the received text through the first terminator that follows
    // the expected token.
    const ReplyWait::Outcome got = wait.tick(link, c.expected, c.lineFeed ? '\n' : '\r');
    EXPECT_EQ(got.reply, c.reply);
    EXPECT_EQ(got.state, c.reply.empty() ? ReplyWait::State::Waiting : ReplyWait::State::Replied);
    EXPECT_EQ(link.received(), c.rest);
    EXPECT_EQ(wait.ticksWaited(), 1);
}

// The cases fix the rules. A terminator before the token does not count, matching is case
// sensitive, and an empty token never matches. The terminator must also be within the first 125
// characters: "LO" plus 122 x puts the carriage return at character 125 and it is found, while one
// more x pushes it to 126 and it is not. What stays behind is kept to at most 125 characters, so
// 200 z become 125.
INSTANTIATE_TEST_SUITE_P(
    Replies, WaitReplyTest,
    ::testing::Values(WaitCase{"echoBeforeReply", "GO\r\nERASING\r\n", "ERASING", false, "GO\r\nERASING\r", "\n"},
                      WaitCase{"lineFeedTakesAll", ">0000/SWR=1.01\r\n", "SWR=", true, ">0000/SWR=1.01\r\n", ""},
                      WaitCase{"partialLine", "SEND BL", "BLOCK", false, "", "SEND BL"},
                      WaitCase{"tokenWithoutTerminator", "SEND BLOCK", "BLOCK", false, "", "SEND BLOCK"},
                      WaitCase{"terminatorBeforeTokenOnly", "\rSEND BLOCK", "BLOCK", false, "", "\rSEND BLOCK"},
                      WaitCase{"emptyExpected", "READY\r\n", "", false, "", "READY\r\n"},
                      WaitCase{"caseCounts", "send block\r", "BLOCK", false, "", "send block\r"},
                      WaitCase{"terminator124After", "LO" + std::string(122, 'x') + "\rtail", "LO", false,
                               "LO" + std::string(122, 'x') + "\r", "tail"},
                      WaitCase{"terminator125After", "LO" + std::string(123, 'x') + "\r", "LO", false, "",
                               "LO" + std::string(123, 'x') + "\r"},
                      WaitCase{"restKeepsAtMost125", "A\r" + std::string(200, 'z'), "A", false, "A\r",
                               std::string(125, 'z')}),
    CaseName());

TEST_F(ExchangeTest, PartialReplyIsFoundOnceComplete)
{
    UnitLink& link = JobControlsTestAccess::link(*form);
    link.sendCommand("", "GO", false);
    ReplyWait wait(1000, "waiting for SEND BLOCK message");
    // The first piece holds only part of the token, so the first tick keeps waiting and leaves the
    // text in the link for the next tick.
    port->deliver("SEND BL");
    EXPECT_EQ(wait.tick(link, "BLOCK", '\r').state, ReplyWait::State::Waiting);
    port->deliver("OCK\r\n");
    const ReplyWait::Outcome got = wait.tick(link, "BLOCK", '\r');
    EXPECT_EQ(got.state, ReplyWait::State::Replied);
    EXPECT_EQ(got.reply, "SEND BLOCK\r");
    // The line feed after the terminator stays behind for the next wait.
    EXPECT_EQ(link.received(), "\n");
}

TEST_F(ExchangeTest, LimitedWaitLooksOnlyBeforeTheLastTick)
{
    UnitLink& link = JobControlsTestAccess::link(*form);
    // A limit of 8 ticks: ticks 1 to 7 look and wait, and the eighth times out without looking.
    ReplyWait wait(8, "waiting for Erasing message");
    for (int call = 1; call <= 7; ++call)
        EXPECT_EQ(wait.tick(link, "ERASING", '\r').state, ReplyWait::State::Waiting) << call;
    port->deliver("ERASING\r");
    // On the limit's tick the wait has given up, whatever came.
    EXPECT_EQ(wait.tick(link, "ERASING", '\r').state, ReplyWait::State::TimedOut);
    EXPECT_EQ(wait.timedOutText(), "Timed out waiting for Erasing message");
    // Timing out leaves the received text untouched, so after restart the next tick finds it.
    EXPECT_EQ(link.received(), "ERASING\r");
    wait.restart();
    EXPECT_EQ(wait.tick(link, "ERASING", '\r').reply, "ERASING\r");
}

TEST_F(ExchangeTest, CommandsAreFramedInOneWriteAndDropWhatCameBefore)
{
    struct Case {
        std::string address, command;
        bool withAddress;
        std::string wire;
    };
    UnitLink& link = JobControlsTestAccess::link(*form);
    // Text received before a command is dropped when the command is sent. An address is framed as
    // "<address/command", and a command longer than 255 bytes is cut so that its carriage return
    // is lost.
    for (const Case& c :
         {Case{"0000", "FCS?", true, "<0000/FCS?\r"}, Case{"0000", "GO", false, "GO\r"}, Case{"", "", false, "\r"},
          // Cut to 255 bytes, its carriage return with it.
          Case{"", std::string(300, 'A'), false, std::string(255, 'A')}}) {
        SCOPED_TRACE(testing::PrintToString(c.wire));
        line.written.clear();
        line.writes.clear();
        // Stale text that sending the command must discard.
        port->deliver("old");
        link.sendCommand(c.address, c.command, c.withAddress);
        EXPECT_EQ(written(), c.wire);
        // The whole command in one write.
        EXPECT_EQ(line.writes.size(), 1u);
        EXPECT_EQ(link.received(), "");
    }
}

TEST_F(ExchangeTest, HexBytesAreSentInPairs)
{
    port->deliver("keep");
    EXPECT_TRUE(form->SendHexBytes(""));
    EXPECT_EQ(form->exchange().RxText, "keep");
    EXPECT_TRUE(line.written.empty());
    // The odd trailing digit of "0A1" is ignored, so only 0x0A goes out. Sending clears RxText,
    // while the empty text above left "keep" in place. Lower and upper case digits are both
    // accepted.
    EXPECT_TRUE(form->SendHexBytes("0A1"));
    EXPECT_EQ(line.written, (std::vector<uint8_t>{0x0A}));
    EXPECT_EQ(form->exchange().RxText, "");
    line.written.clear();
    EXPECT_TRUE(form->SendHexBytes("e6Ff00"));
    EXPECT_EQ(line.written, (std::vector<uint8_t>{0xE6, 0xFF, 0x00}));
    // One write per text, nothing for the empty one.
    EXPECT_EQ(line.writes, (std::vector<std::vector<uint8_t>>{{0x0A}, {0xE6, 0xFF, 0x00}}));
}

TEST_F(ExchangeTest, BadHexPairStopsAndNamesThePair)
{
    // Pairs are sent until the bad one: 0x22 goes out in one write, then the pair "G1" stops the
    // rest and is named, with a $ before it, in the single error shown.
    EXPECT_FALSE(form->SendHexBytes("22G155"));
    EXPECT_EQ(line.writes, (std::vector<std::vector<uint8_t>>{{0x22}}));
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_NE(ui.errors[0].find("$G1"), std::string::npos) << ui.errors[0];
}

// The built-in bootstrap texts are always hexadecimal, so no input reaches
// this: a broken one ends the factory job instead of leaving it waiting for a
// reply to bytes that never went out.
TEST_F(ExchangeTest, BadBootstrapHexEndsTheJobAndSendsNothing)
{
    RecordingObserver jobs;
    form->setJobObserver(&jobs);
    // A running job step is set, so its end can be seen as SeqState returning to 0.
    JobControlsTestAccess::setStep(*form, 568);
    BootstrapTransfer bootstrap(JobControlsTestAccess::context(*form));
    // Unlike SendHexBytes, nothing is written at all, not even the valid first pair. The job ends
    // with one ProgramError result naming the pair, and one error is shown.
    EXPECT_FALSE(bootstrap.sendBootstrapHex("22G155"));
    EXPECT_TRUE(line.writes.empty());
    EXPECT_EQ(form->job().SeqState, 0);
    ASSERT_EQ(jobs.results.size(), 1u);
    EXPECT_EQ(jobs.results[0].kind, JobEnd::ProgramError);
    EXPECT_NE(jobs.results[0].message.find("$G1"), std::string::npos) << jobs.results[0].message;
    EXPECT_EQ(ui.errors.size(), 1u);
}

TEST_F(ExchangeTest, ReceivedTextIsCutAt255AndAtZeroBytes)
{
    // 200 plus 100 bytes arrive, and RxText keeps the first 255, so only 55 of the b's.
    port->deliver(std::string(200, 'a'));
    port->deliver(std::string(100, 'b'));
    EXPECT_EQ(form->exchange().RxText, std::string(200, 'a') + std::string(55, 'b'));
    JobControlsTestAccess::link(*form).clearReceived();
    // The bytes after the zero byte are dropped rather than left queued, so reading again adds
    // nothing.
    port->deliver(std::string("OK\0lost", 7));
    EXPECT_EQ(form->exchange().RxText, "OK");
    form->ReadMessage(form->Serial1);
    EXPECT_EQ(form->exchange().RxText, "OK");
}

TEST_F(ExchangeTest, ReceivedTextIsCapturedWhole)
{
    // The button toggles capture on and off. Each delivered piece is logged as its own line with
    // the time and [in], and carriage return and line feed are written as [cr][lf].
    pressButton(*form, "BtnCaptureFile");
    port->deliver("ERA");
    port->deliver("SING\r\n");
    pressButton(*form, "BtnCaptureFile");
    std::string log = home.read("Capture.txt");
    EXPECT_NE(log.find("10:00:00[in]ERA\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("10:00:00[in]ERASING[cr][lf]\r\n"), std::string::npos) << log;
}

} // namespace
