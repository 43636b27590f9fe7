// Each wait of the upload against a scripted unit that stops answering at a
// chosen point.

#include "app/gui/ButtonRequests.h"
#include "jobs/JobLog.h"
#include "tests/support/ScriptedUploadFixture.h"
#include "tests/support/UnitFixture.h"

namespace {

class ScriptedUploadTest : public ScriptedUploadFixture {
protected:
    // Scripts the peer up to the block requests: the handshake reply, GO with erase start, erase
    // complete, a first SEND BLOCK, then a rule given the record count and a flag. Tests append
    // later replies or pop that last rule.
    static std::vector<ScriptedPeer::Rule> throughRecords(int records)
    {
        return {{"U", "READY\r\n"},
                {"GO\r", "GO\r\nERASING...\r\n"},
                {"", "ERASE COMPLETE\r\n"},
                {"", "SEND BLOCK\r\n"},
                {"", "SEND BLOCK\r\n", records, true}};
    }
};

// Each case cuts the script just before a different reply, and the timeout text names that wait.
// After ERASE ERROR no further line comes, so the "Error Block" wait expires; all.end() - 1 drops
// the THANK YOU reply.
TEST_F(ScriptedUploadTest, EachWaitEndsWithItsOwnText)
{
    using Rules = std::vector<ScriptedPeer::Rule>;
    Rules all = throughRecords(1);
    all.push_back({"UPLOAD DONE\r", "THANK YOU\r\n"});
    // Large enough for the checksum query after the upload.
    Rules queried = throughRecords(2000);
    queried.push_back({"UPLOAD DONE\r", "THANK YOU\r\n"});
    queried.push_back({"SWR?", ">0000/SWR=1.01\r\n"});
    struct Case {
        int records;
        Rules rules;
        const char* text;
    };
    std::vector<Case> cases = {
        {1, Rules(all.begin(), all.begin() + 1), "Timed out waiting for Erasing message"},
        {1, Rules(all.begin(), all.begin() + 2), "Timed out waiting for Erase Complete/Timeout"},
        {1, Rules{all[0], all[1], {"", "ERASE ERROR: 3\r\n"}}, "Timed out waiting for Error Block"},
        {1, Rules(all.begin(), all.end() - 1), "Timed out waiting for Thank You"},
        {2000, queried, "Timed out waiting for FCS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        makeForm();
        // Clears what the previous case left in line, such as the writes that count() sees and the
        // port settings, because the fixture lives across the loop.
        line = {};
        run(c.records, c.rules);
        ASSERT_TRUE(runUntilIdle());
        EXPECT_EQ(form->View.Label2.caption(), c.text);
        EXPECT_EQ(form->View.FUpHist.lines().back(), c.text);
        // A timeout leaves Label10 empty but still offers both buttons, unlike the unexpected
        // erase reply in UploadTest.
        EXPECT_EQ(form->View.Label10.caption(), "");
        EXPECT_TRUE(form->View.BtnBackToStart.showing());
        EXPECT_TRUE(form->View.BtnRepeatUpload.showing());
    }
}

// SWR? is never answered, so the query goes out 20 times before failing, and the port is left at
// the 9600 query rate.
TEST_F(ScriptedUploadTest, VersionQueryIsRepeatedTwentyTimes)
{
    auto rules = throughRecords(2000);
    rules.push_back({"UPLOAD DONE\r", "THANK YOU\r\n"});
    run(2000, rules);
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(form->View.Label2.caption(), "Timed out waiting for SWR=");
    EXPECT_EQ(count("<0000/SWR?\r"), 20);
    EXPECT_EQ(line.settings.baudRate, 9600u);
}

// Only four hexadecimal digits after "Main:" are the unit's checksum; a
// reply without them fails the unit, whatever the file's checksum.
TEST_F(ScriptedUploadTest, ChecksumIsTheFourDigitsAfterMain)
{
    struct Case {
        const char* name;
        std::string reply;
        std::string checksum; // empty: the reply holds none
    };
    for (const Case& c :
         {Case{"whole", ">0000/FCS=Boot:1234 Main:EE72\r\n", "EE72"}, Case{"noMain", ">0000/FCS=Boot\r\n", ""},
          Case{"bare", "FCS\r\n", ""}, Case{"cutShort", ">0000/FCS=Boot:1234 Main:EE\r\n", ""},
          Case{"notHex", ">0000/FCS=Boot:1234 Main:EX72\r\n", ""},
          Case{"withoutColon", ">0000/FCS=Boot:1234 Main EE72\r\n", ""}}) {
        SCOPED_TRACE(c.name);
        makeForm();
        line = {};
        // Cleared so that the single expected result belongs to this case.
        jobs.results.clear();
        auto rules = throughRecords(2000);
        rules.push_back({"UPLOAD DONE\r", "THANK YOU\r\n"});
        rules.push_back({"SWR?", ">0000/SWR=1.01\r\n"});
        rules.push_back({"FCS?", c.reply});
        run(2000, rules);
        ASSERT_TRUE(runUntilIdle());
        // "cutShort" has two digits, "notHex" has a non-hex character and "withoutColon" lacks the
        // colon after Main, so each of them yields an empty checksum, just like a reply with no
        // Main at all.
        EXPECT_EQ(form->upload().UnitChecksum, c.checksum) << c.reply;
        EXPECT_EQ(form->View.Label12.caption(), "Unit memory checksum: " + c.checksum);
        ASSERT_EQ(jobs.results.size(), 1u);
        EXPECT_EQ(jobs.results[0].kind, JobEnd::UnitFailure); // the scripted records' checksum is not EE72
        if (c.checksum.empty()) {
            // The failure message quotes the reply as one line through OneLine.
            EXPECT_EQ(jobs.results[0].message, "The unit's checksum reply holds no checksum: " + OneLine(c.reply));
            EXPECT_EQ(form->View.Label15.caption(), jobs.results[0].message);
        }
    }
}

TEST_F(ScriptedUploadTest, ReadyInTwoPiecesIsFound)
{
    // READY arrives split over two replies; the job must join them and send GO only once.
    run(1, {{"U", "REA"}, {"", "DY\r\n"}});
    // Ticks and peer steps alternate so each reply arrives between sequencer steps; ten rounds are
    // the limit for reaching step 55.
    for (int i = 0; i < 10 && form->job().SeqState != 55; ++i) {
        tick();
        peer->step();
    }
    EXPECT_EQ(form->job().SeqState, 55);
    EXPECT_EQ(count("GO\r"), 1);
    EXPECT_EQ(form->View.FUpHist.lines().back(), "Sending GO");
}

TEST_F(ScriptedUploadTest, SilenceOrAStrangeLineResendsTheRecord)
{
    struct Case {
        const char* name;
        std::vector<ScriptedPeer::Rule> after;
        int ticks;
    };
    // The first case waits 1005 ticks of silence; the second answers the first record with an
    // unknown line. Either way the record must go out a second time while the job stays at step 67
    // and BlocksSent stays at 1.
    for (const Case& c : {Case{"silence", {}, 1005}, Case{"strangeLine", {{"000000", "HELLO\r\n"}}, 5}}) {
        makeForm();
        line = {};
        auto rules = throughRecords(0);
        // Dropping the counted rule leaves a single SEND BLOCK, so after the first record only
        // c.after scripts the reply.
        rules.pop_back();
        rules.insert(rules.end(), c.after.begin(), c.after.end());
        run(1, rules, true);
        for (int i = 0; i < c.ticks + 10 && count("000000") < 2; ++i) {
            tick();
            peer->step();
        }
        EXPECT_EQ(count("000000"), 2) << c.name;
        EXPECT_EQ(form->job().SeqState, 67) << c.name;
        EXPECT_EQ(form->upload().BlocksSent, 1) << c.name;
        pressButton(*form, "BtnCaptureFile");
        EXPECT_NE(home.read("Capture.txt").find("[out]resend"), std::string::npos) << c.name;
    }
}

// "RESEND BLOCK" contains "SEND BLOCK", so this checks that the record is sent again rather than
// counted as accepted: two writes, one block.
TEST_F(ScriptedUploadTest, ResendRequestIsNeverTakenForSend)
{
    auto rules = throughRecords(0);
    rules.pop_back();
    rules.push_back({"000000", "RESEND BLOCK\r\n"});
    rules.push_back({"000000", "SEND BLOCK\r\n"});
    rules.push_back({"UPLOAD DONE\r", "THANK YOU\r\n"});
    run(1, rules);
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(count("000000"), 2);
    EXPECT_EQ(form->upload().BlocksSent, 1);
    EXPECT_EQ(form->View.Label15.caption(), "Software Upload complete");
}

} // namespace

namespace {

TEST_F(ScriptedUploadTest, FastTransferGivesUpAfterTenUnansweredResends)
{
    // Requests for the first four records, then silence.
    run(6, throughRecords(3));
    form->setFastTransfer(true);
    int ticks = 0;
    for (; ticks < 100'000 && form->job().SeqState != 0; ++ticks) {
        tick();
        peer->step();
    }
    EXPECT_EQ(form->View.Label2.caption(), "The unit stopped answering at block 4 of 6");
    EXPECT_EQ(form->View.FUpHist.lines().back(), "The unit stopped answering at block 4 of 6");
    EXPECT_TRUE(form->View.BtnBackToStart.showing());
    // The fourth record went once and was resent ten times, a second apart
    // at 38400 baud, where a tick-paced job waits fifty seconds each time.
    EXPECT_EQ(count("000180"), 11);
    // Eleven sends at about 21 ticks each, plus 200 for the handshake and earlier records, gives a
    // bound of 431 ticks.
    EXPECT_LT(ticks, 11 * 21 + 200);
}

// Without fast transfer the job is still resending at step 67 after 12000 ticks; the fourth
// record's write count reaches 12 and no timeout ends the job.
TEST_F(ScriptedUploadTest, WithoutFastTransferTheResendsGoOnWhileThePortIsOpen)
{
    run(6, throughRecords(3));
    for (int i = 0; i < 12 * 1000; ++i) {
        tick();
        peer->step();
    }
    EXPECT_EQ(form->job().SeqState, 67);
    EXPECT_EQ(count("000180"), 12);
}

} // namespace
