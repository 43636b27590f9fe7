// What the unit's request after a record makes the job send next: only a
// plain "SEND BLOCK" moves on, anything doubtful sends the record again, and
// a unit that asks without end is bounded where the job runs unattended.

#include "tests/support/FileSizeLimit.h"
#include "tests/support/Platform.h"
#include "tests/support/ScriptedUploadFixture.h"
#include "tests/support/UnitFixture.h"

#include <filesystem>
#include <optional>

namespace {

class BlockRequestTest : public ScriptedUploadFixture {
protected:
    void start(bool fast, std::vector<ScriptedPeer::Rule> rules, int records = 3)
    {
        run(records, std::move(rules), false, fast);
    }

    // The bytes of record n (from 1) of the file.
    std::string record(int n) const
    {
        const firmware::RecordSnapshot records = firmware::ReadRecordFile(file);
        const auto bytes = records.record(n - 1);
        return std::string(bytes.begin(), bytes.end());
    }

    // What went to the unit after "GO".
    std::string afterGo() const
    {
        const std::string all = written();
        const auto go = all.find("GO\r");
        return go == std::string::npos ? std::string() : all.substr(go + 3);
    }

    // Up to the first request, then the given replies one per record.
    static std::vector<ScriptedPeer::Rule> rules(const std::string& firstRequest, std::vector<std::string> replies)
    {
        std::vector<ScriptedPeer::Rule> all = {
            {"U", "READY\r\n"}, {"GO\r", "GO\r\nERASING...\r\n"}, {"", "ERASE COMPLETE\r\n"}, {"", firstRequest}};
        for (std::string& reply : replies)
            all.push_back({"", std::move(reply), 1, true});
        all.push_back({"UPLOAD DONE\r", "THANK YOU\r\n"});
        return all;
    }
};

TEST_F(BlockRequestTest, OnlyAPlainSendBlockMovesOn)
{
    struct Case {
        const char* name;
        std::string reply; // to the first record
        bool again;        // the first record goes out once more
    };
    const Case cases[] = {
        {"plain", "SEND BLOCK\r\n", false},
        {"line feed of the line before", "\nSEND BLOCK\r\n", false},
        {"resend", "RESEND BLOCK\r\n", true},
        {"resend with a stray byte", std::string("RE\x7FSEND BLOCK\r\n"), true},
        {"noise before the text", "#SEND BLOCK\r\n", true},
        {"noise inside the text", std::string("SEND\x01 BLOCK\r\n"), true},
        {"more than the text", "SEND BLOCKS\r\n", true},
        {"neither form", "BLOCK?\r\n", true},
    };
    for (const bool fast : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (fast ? " fast" : " paced"));
            line = {};
            makeForm();
            jobs = {};
            std::vector<std::string> replies = {c.reply};
            if (c.again)
                replies.push_back("SEND BLOCK\r\n");
            replies.push_back("SEND BLOCK\r\n");
            replies.push_back("SEND BLOCK\r\n");
            start(fast, rules("SEND BLOCK\r\n", replies));
            ASSERT_TRUE(runUntilIdle());
            ASSERT_FALSE(jobs.results.empty());
            EXPECT_EQ(jobs.results.back().kind, JobEnd::Done) << jobs.results.back().message;
            const std::string expected =
                record(1) + (c.again ? record(1) : "") + record(2) + record(3) + "UPLOAD DONE\r";
            EXPECT_EQ(afterGo(), expected);
        }
    }
}

// Before the first record nothing has been sent that could be sent again:
// the first record goes, never whatever the record buffer held.
TEST_F(BlockRequestTest, RequestAgainBeforeTheFirstRecordSendsTheFirst)
{
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "paced");
        line = {};
        makeForm();
        jobs = {};
        start(fast, rules("RESEND BLOCK\r\n", {"SEND BLOCK\r\n", "SEND BLOCK\r\n", "SEND BLOCK\r\n"}));
        ASSERT_TRUE(runUntilStep(66));
        JobControlsTestAccess::upload(*form).recordTransfer()->record().fill(0x5A); // bytes of no record
        ASSERT_TRUE(runUntilIdle());
        EXPECT_EQ(afterGo(), record(1) + record(2) + record(3) + "UPLOAD DONE\r");
    }
}

// A unit that asks for the same record without end holds a fast job only
// so long; the paced job keeps asking, as its steps say.
TEST_F(BlockRequestTest, EndlessRequestsForOneRecordEndAFastJobOnly)
{
    std::vector<ScriptedPeer::Rule> resends =
        rules("SEND BLOCK\r\n", {"SEND BLOCK\r\n", "SEND BLOCK\r\n", "SEND BLOCK\r\n"});
    resends.insert(resends.begin() + 4, {"", "RESEND BLOCK\r\n", 30, true});
    const std::string message = "The unit asked for block 1 of 3 again more than 20 times in a row";
    start(true, resends);
    ASSERT_TRUE(runUntilIdle());
    ASSERT_FALSE(jobs.results.empty());
    EXPECT_EQ(jobs.results.back().kind, JobEnd::UnitFailure);
    EXPECT_EQ(jobs.results.back().message, message);
    EXPECT_EQ(form->View.Label2.caption(), message);
    EXPECT_EQ(afterGo(), [&] {
        std::string sent;
        for (int i = 0; i < 21; ++i)
            sent += record(1);
        return sent;
    }());

    line = {};
    makeForm();
    jobs = {};
    start(false, resends);
    runUntilIdle(3000);
    ASSERT_FALSE(jobs.results.empty());
    EXPECT_EQ(jobs.results.back().kind, JobEnd::Done);
}

// The unit's next request arrives while a step's error box is open: it is
// answered once the step is done, by that tick, not from inside the box.
TEST_F(BlockRequestTest, NoRequestIsAnsweredWhileAnErrorBoxIsOpen)
{
    SKIP_ON_WINDOWS("the capture is made to fail by a file-size limit");
    // The unit asks for record 2 only when the test says so, then answers
    // records 2 and 3 as they come.
    std::vector<ScriptedPeer::Rule> script = rules("SEND BLOCK\r\n", {});
    script.insert(script.end() - 1, {{"000080", "SEND BLOCK\r\n"}, {"000100", "SEND BLOCK\r\n"}});
    run(3, script, true, true);
    for (int i = 0; i < 1000 && form->upload().BlocksSent < 1; ++i) {
        tick();
        peer->step();
    }
    ASSERT_EQ(form->upload().BlocksSent, 1);
    ASSERT_EQ(form->job().SeqState, 67);

    int sentWhileOpen = -1;
    ui.whileErrorShown = [&] {
        const int before = form->upload().BlocksSent;
        port->deliver("SEND BLOCK\r\n");
        form->ReadMessage(form->Serial1);
        sentWhileOpen = form->upload().BlocksSent - before;
    };
    // The capture file cannot grow: the tick's capture line fails and its
    // error box opens.
    std::optional<FileSizeLimit> full(std::in_place, std::filesystem::file_size(home.file("Capture.txt")));
    tick();
    full.reset();
    ui.whileErrorShown = nullptr;

    EXPECT_EQ(sentWhileOpen, 0);
    ASSERT_EQ(ui.errors.size(), 1u);
    ASSERT_TRUE(runUntilIdle());
    ASSERT_EQ(jobs.results.size(), 1u);
    EXPECT_EQ(jobs.results.back().kind, JobEnd::Done) << jobs.results.back().message;
    EXPECT_EQ(afterGo(), record(1) + record(2) + record(3) + "UPLOAD DONE\r");
}

class NoisyResendTest : public UnitFixture {};

// A unit rejects every fifth record, and line noise puts a stray byte into
// each of its "RESEND BLOCK" replies: every rejected record is sent again,
// and the unit ends up holding the file.
TEST_F(NoisyResendTest, RejectedRecordIsSentAgainDespiteTheNoise)
{
    sim::UnitConfig config;
    config.corruptEveryRecord = 5;
    config.strayByteInResend = true;
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "paced");
        makeForm(config);
        form->setFastTransfer(fast);
        const std::string file = makeRecordFile("fw", 20);
        startUpload(file);
        ASSERT_TRUE(runUntilIdle());
        ASSERT_FALSE(jobs.results.empty());
        EXPECT_EQ(jobs.results.back().kind, JobEnd::Done) << jobs.results.back().message;
        EXPECT_EQ(link->unit().counters().resendsAsked, 4u); // frames 5, 10, 15 and 20 of 24
        EXPECT_EQ(link->unit().counters().recordsAccepted, 20u);
        const firmware::RecordSnapshot records = firmware::ReadRecordFile(file);
        for (int r = 0; r < records.blockTotal(); ++r) {
            const auto record = records.record(r);
            for (std::size_t i = 0; i < 128; ++i)
                ASSERT_EQ(link->unit().mainMemory().at(static_cast<std::size_t>(r) * 128 + i), record[6 + i])
                    << "record " << r + 1;
        }
    }
}

class EndlessEraseErrorsTest : public UnitFixture {};

TEST_F(EndlessEraseErrorsTest, EndAFastJobOnly)
{
    sim::UnitConfig config;
    config.eraseErrorPairs = 150;
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "fast" : "paced");
        makeForm(config);
        form->setFastTransfer(fast);
        startUpload(makeRecordFile("fw", 3));
        ASSERT_TRUE(runUntilIdle());
        ASSERT_FALSE(jobs.results.empty());
        if (fast) {
            EXPECT_EQ(jobs.results.back().kind, JobEnd::UnitFailure);
            EXPECT_EQ(jobs.results.back().message, "The unit reported more than 100 erase errors");
            EXPECT_EQ(link->unit().counters().recordsAccepted, 0u);
        } else {
            EXPECT_EQ(jobs.results.back().kind, JobEnd::Done) << jobs.results.back().message;
        }
    }
}

TEST_F(BlockRequestTest, ResendAfterSilenceIsTold)
{
    start(false, rules("SEND BLOCK\r\n", {}));
    for (int i = 0; i < 2100 && jobs.notices.size() < 2; ++i) {
        tick();
        peer->step();
    }
    ASSERT_EQ(jobs.notices.size(), 2u);
    EXPECT_EQ(jobs.notices[0], "No answer for block 1 of 3, sending it again");
    EXPECT_EQ(afterGo(), record(1) + record(1) + record(1));
}

} // namespace
