// Failures of the factory handshake and bootstrap transfer against a
// scripted chip.

#include "app/gui/ButtonRequests.h"
#include "jobs/factory/BootstrapTransfer.h"
#include "jobs/factory/TargetImages.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/ScriptedPeer.h"

namespace {

// Drives the whole factory job through the form's buttons against a ScriptedPeer, and checks where
// each failure leaves the upload history and the buttons. run presses Boot and waits three ticks
// for Proceed (BtnGoOn), then presses it. Only then does it build the peer, so the rules apply to
// what is written from that point. It then alternates a job tick with a peer step until SeqState
// is back at 0. The last test skips the form's sequencing and calls prepareBootRecord directly to
// check how memo lines become loader commands and expected replies.
class FactoryFailureTest : public CoreFixture {
protected:
    std::unique_ptr<ScriptedPeer> peer;

    // A failed ASSERT here returns from run only; the calling test carries on to its own checks.
    void run(std::vector<ScriptedPeer::Rule> rules)
    {
        form->FormActivate();
        pressButton(*form, "BtnBoot");
        tick(3);
        ASSERT_TRUE(form->View.BtnGoOn.showing());
        pressButton(*form, "BtnGoOn");
        peer = std::make_unique<ScriptedPeer>(line, port, std::move(rules));
        // The cap of 1000 ticks bounds a job that never ends; the ASSERT below then reports it.
        for (int i = 0; i < 1000 && form->job().SeqState != 0; ++i) {
            tick();
            peer->step();
        }
        ASSERT_EQ(form->job().SeqState, 0);
    }

    // Counts every 0x00 byte written, not just the handshake writes, so the figure is exact only
    // where the chip never answers.
    int zeroBytesSent() const
    {
        int n = 0;
        for (uint8_t b : line.written)
            n += b == 0;
        return n;
    }
};

// The last bytes of Loader 1.
const std::string loader1("\xEA\x00\x60\xFA", 4);

TEST_F(FactoryFailureTest, EachFailureEndsWithItsReasonAndNoButton)
{
    using Rules = std::vector<ScriptedPeer::Rule>;
    struct Case {
        Rules rules;
        std::string last;
        std::string beforeLast{}; // empty: not looked at
    };
    // The identification byte the handshake accepts; FactoryTest shows 0xD5 being taken as the
    // C161's answer.
    std::string id(1, '\xD5');
    std::vector<Case> cases = {
        {{{std::string(1, '\0'), "\xA5"}}, "Got C161 response: 0xA5"},
        {{}, "Timed out waiting for response to initial character"},
        {{{std::string(1, '\0'), id}}, "Timed out waiting for response to Loader 1"},
        {{{std::string(1, '\0'), id}, {loader1, "\x11"}}, "Problem - bad checksum response to Loader1"},
        {{{std::string(1, '\0'), id}, {loader1, "\x22"}}, "Timed out waiting for response to Loader 2"},
        {{{std::string(1, '\0'), id}, {loader1, "\x22"}, {"", "\x11", 1, true}},
         "Problem - bad checksum response to Loader 2"},
        {{{std::string(1, '\0'), id}, {loader1, "\x22"}, {"", "U", 1, true}},
         "Timed out waiting for response to Bootstrap line"},
        {{{std::string(1, '\0'), id}, {loader1, "\x22"}, {"", "U", 1, true}, {"", "\x01", 5, true}},
         "Problem - got bad checksum 5 times, bad cable?"},
        // Four wrong replies, then the right one (the first bootstrap record
        // is an extended address record for 0x0000) sends the next line.
        {{{std::string(1, '\0'), id},
          {loader1, "\x22"},
          {"", "U", 1, true},
          {"", "\x01", 4, true},
          {"", "\xFC", 1, true},
          {"", "\x01", 5, true}},
         "Problem - got bad checksum 5 times, bad cable?",
         "Sending line 2..."},
    };
    // The cases run in order, from the handshake's failures through each loader to the bootstrap
    // records, each with more of the script answered correctly.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beforeLast.empty() ? c.last : c.beforeLast + ", then " + c.last);
        makeForm();
        // The shared line is cleared for each case so that written bytes from the previous job do
        // not carry over.
        line = {};
        run(c.rules);
        const auto& history = form->View.FUpHist.lines();
        EXPECT_EQ(history.back(), c.last);
        if (!c.beforeLast.empty()) {
            ASSERT_GE(history.size(), 2u);
            EXPECT_EQ(history[history.size() - 2], c.beforeLast);
        }
        EXPECT_FALSE(form->View.BtnGoOn.visible()) << c.last;
        EXPECT_FALSE(form->View.BtnBackToStart.visible()) << c.last;
        EXPECT_TRUE(form->View.FactoryBox.showing()) << c.last;
    }
}

// With no reply, the zero byte is sent ten times before the time-out, and the proceed instruction
// in Label16 is never shown.
TEST_F(FactoryFailureTest, SilentChipGetsTenZeroBytes)
{
    run({});
    EXPECT_EQ(zeroBytesSent(), 10);
    EXPECT_FALSE(form->View.Label16.visible());
}

TEST_F(FactoryFailureTest, ReplyDuringResendIsNotLost)
{
    // The identification byte arrives on the tick that sends the zero again.
    form->FormActivate();
    pressButton(*form, "BtnBoot");
    tick(3);
    pressButton(*form, "BtnGoOn");
    // Five ticks after Proceed, the job is in the state that resends the zero byte.
    tick(5);
    ASSERT_EQ(form->job().SeqState, 544);
    tick();
    // The byte arrives just after the resending tick; the next tick must still read it and report
    // the chip as identified.
    port->deliver("\xB5");
    tick();
    EXPECT_EQ(form->View.FUpHist.lines().back(), "Got correct response from C161 chip");
}

TEST(BootRecords, TranslateIntoLoaderCommands)
{
    RecordingUi ui;
    FakeClock clock;
    serial::MemoryBackend::Shared line;
    JobControls form(ui, clock, std::make_unique<serial::MemoryBackend>(line), "/tmp/", nullptr);
    form.View.FUpHist.setText("Sending Lines...");
    BootstrapTransfer bootstrap(JobControlsTestAccess::context(form));
    bootstrap.memoLineIndex = -1;
    EXPECT_EQ(bootstrap.prepareBootRecord(), 0xFC);
    EXPECT_EQ(bootstrap.txHexText, "0400");
    EXPECT_EQ(form.View.FUpHist.lines().back(), "Sending line 1...");
    const std::string& second = bootstrap::MemoBoot()[1];
    // For a data line, the expected reply is the record's own Intel HEX checksum, taken from its
    // last two hex digits.
    uint8_t expected = static_cast<uint8_t>(std::stoi(second.substr(second.size() - 2), nullptr, 16));
    EXPECT_EQ(bootstrap.prepareBootRecord(), expected);
    // The command is "00", a length of 0C, address "0000", then the 24 hex digits of data that
    // follow the 9-character record header, which is 12 bytes.
    EXPECT_EQ(bootstrap.txHexText, "000C0000" + second.substr(9, 24));
    EXPECT_EQ(bootstrap.prepareBootRecord(), 0xF4);
    EXPECT_EQ(bootstrap.txHexText, "0408");
    // Jumping to the second-to-last index makes the next call read the last memo line, the end
    // record. That yields command "01", reply 0xFF, and sets endRecordSeen.
    bootstrap.memoLineIndex = static_cast<int16_t>(bootstrap::MemoBoot().size() - 2);
    EXPECT_EQ(bootstrap.prepareBootRecord(), 0xFF);
    EXPECT_EQ(bootstrap.txHexText, "01");
    EXPECT_TRUE(bootstrap.endRecordSeen);
}

} // namespace
