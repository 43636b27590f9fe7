// The log of every job that met a unit: one whole line of JSON per job,
// whatever the end, and nothing for work that never met one.

#include "app/gui/ButtonRequests.h"
#include "firmware/FileSha256.h"
#include "jobs/HostName.h"
#include "jobs/JobLog.h"
#include "jobs/factory/TargetImages.h"
#include "tests/support/JournalLines.h"
#include "tests/support/JsonLine.h"
#include "tests/support/Platform.h"
#include "tests/support/UnitFixture.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

class JobLogTest : public UnitFixture {
protected:
    std::string log() const { return home.file("uploads.jsonl"); }

    // Every logged form writes to home's uploads.jsonl with program version "9.9".
    void makeLoggedForm(sim::UnitConfig config = {})
    {
        makeForm(std::move(config));
        form->setJobLog(log(), "9.9");
    }

    // The lines that end a unit's job (started: those written before it
    // was first changed).
    std::vector<JsonLine> lines(bool started = false) const
    {
        // A missing log gives no lines; each kept line must parse as JSON or the test records a
        // failure.
        std::vector<JsonLine> result;
        if (!home.exists("uploads.jsonl"))
            return result;
        std::istringstream text(home.read("uploads.jsonl"));
        for (std::string line; std::getline(text, line);) {
            // Started lines and end lines are told apart by isStartedLine, and only the kind asked
            // for is returned.
            if (isStartedLine(line) != started)
                continue;
            result.push_back(JsonLine::parse(line));
            EXPECT_TRUE(result.back().ok()) << result.back().error();
        }
        return result;
    }

    static std::string field(const JsonLine& line, const char* name) { return line.text(name); }
};

// configure alters a default UnitConfig to force one way of ending; result and message are what
// the log line must then say.
struct LogCase {
    const char* name;
    std::function<void(sim::UnitConfig&)> configure;
    const char* result;
    const char* message;
};

TEST_F(JobLogTest, EachEndOfAnUploadIsOneLine)
{
    const std::vector<LogCase> cases = {
        {"done", [](sim::UnitConfig&) {}, "done", "Software Upload complete"},
        {"unitFailure", [](sim::UnitConfig& c) { c.failAtRequest = 2; }, "unit failure", "Upload failed"},
        {"portLost", [](sim::UnitConfig& c) { c.vanishAfterRecords = 2; }, "port lost",
         "Port /dev/sim1 was lost: No such device"},
        {"timeOut", [](sim::UnitConfig& c) { c.silent = true; }, "time-out", "Timed out waiting for response"},
    };
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is removed per case, so exactly one line is expected each time.
        std::filesystem::remove(log());
        sim::UnitConfig config;
        c.configure(config);
        makeLoggedForm(config);
        const std::string file = makeRecordFile("fw", 3);
        startUpload(file);
        ASSERT_TRUE(runUntilIdle());
        const auto written = lines();
        ASSERT_EQ(written.size(), 1u);
        const JsonLine& line = written[0];
        EXPECT_EQ(field(line, "kind"), "upload");
        EXPECT_EQ(field(line, "port"), "1");
        EXPECT_EQ(field(line, "device"), "/dev/sim1");
        EXPECT_EQ(field(line, "file"), file);
        // The file checksum is the 4-byte trailer that follows the three 135-byte records of
        // fw.TUF.
        EXPECT_EQ(field(line, "fileChecksum"), home.read("fw.TUF").substr(3 * 135));
        EXPECT_EQ(line.integer("records"), 3);
        EXPECT_EQ(field(line, "result"), c.result);
        EXPECT_EQ(field(line, "message"), c.message);
        EXPECT_EQ(field(line, "version"), "9.9");
        EXPECT_EQ(field(line, "start").substr(0, 11), "2026-12-12T");
        // start and end are compared as text, which orders them only because both share one
        // format.
        EXPECT_GE(field(line, "end"), field(line, "start"));
        // Duration must be above zero even for the unit that never answers.
        EXPECT_GT(line.number("durationSeconds"), 0.0);
    }
}

TEST_F(JobLogTest, VerifiedUploadAndFactoryJobCarryTheUnitsAccount)
{
    makeLoggedForm();
    // 2000 records are enough for the unit to be asked its checksum at the end, giving a verified
    // result.
    startUpload(makeRecordFile("big", 2000));
    ASSERT_TRUE(runUntilIdle());
    sim::UnitConfig jumpered;
    jumpered.jumpersFitted = true;
    jumpered.expectedLoader2 = bootstrap::Loader2Bytes();
    // The form is made again for a jumpered factory job, but the log is kept, so both jobs append
    // to it.
    makeLoggedForm(jumpered);
    pressButton(*form, "BtnBoot");
    ASSERT_TRUE(runUntilIdle(100));
    pressButton(*form, "BtnGoOn");
    ASSERT_TRUE(runUntilIdle());

    const auto written = lines();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(field(written[0], "result"), "verified");
    // A verified line carries the unit's checksum, equal to the file's.
    EXPECT_EQ(field(written[0], "unitChecksum"), field(written[0], "fileChecksum"));
    EXPECT_EQ(field(written[1], "kind"), "factory");
    EXPECT_EQ(field(written[1], "file"), "MemoFlshCode");
    EXPECT_EQ(field(written[1], "fileChecksum"), "4CE9");
    EXPECT_EQ(written[1].integer("records"), 45);
    EXPECT_EQ(field(written[1], "result"), "done");
}

// Each unit's record says which bench, who, for which work order and which
// unit, with what the unit itself told; the bench's name defaults to the
// host's. The started line says the same as the end line.
TEST_F(JobLogTest, EachRecordSaysWhoWhereAndWhatTheUnitTold)
{
    struct Case {
        const char* name;
        bool factory;
        // The four tags are station, operator, work order and unit serial, in that order.
        UnitRecordTags tags;
        std::string station;    // as recorded
        std::string unitVersion; // as recorded
        std::vector<std::string> phases; // of the end line
    };
    const std::vector<std::string> upload = {"handshake", "erase", "transfer", "closing", "reboot", "query"};
    const std::vector<Case> cases = {
        {"uploadTagged", false, {"line-2-bench-3", "A. Operator", "WO-1234", "SN4711"}, "line-2-bench-3", "1.01", upload},
        {"uploadUntagged", false, {}, hostName(), "1.01", upload},
        // The factory job asks the unit nothing after its flash code.
        {"factoryTagged", true, {"bench \"7\"\tB", "B\nOperator", "", "SN\x01 1"}, "bench \"7\" B", "",
         {"chipHandshake", "bootstrap", "handshake", "erase", "transfer", "closing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(log());
        sim::UnitConfig config;
        config.jumpersFitted = c.factory;
        config.expectedLoader2 = bootstrap::Loader2Bytes();
        makeLoggedForm(config);
        // The tags must be set before the job starts, since the started line carries them too.
        form->setRecordTags(c.tags);
        if (c.factory) {
            pressButton(*form, "BtnBoot");
            ASSERT_TRUE(runUntilIdle(100));
            pressButton(*form, "BtnGoOn");
        } else {
            // Big enough for the unit to be asked at the end.
            startUpload(makeRecordFile("fw", 2000));
        }
        ASSERT_TRUE(runUntilIdle());
        // Both the started line and the end line must exist once and carry the same tags; only the
        // end line has the unit's version.
        for (const bool started : {true, false}) {
            const auto written = lines(started);
            ASSERT_EQ(written.size(), 1u) << started;
            const JsonLine& line = written[0];
            EXPECT_EQ(field(line, "station"), c.station);
            EXPECT_EQ(field(line, "operator"), OneLine(c.tags.operatorName));
            EXPECT_EQ(field(line, "workOrder"), c.tags.workOrder);
            EXPECT_EQ(field(line, "unitSerial"), OneLine(c.tags.unitSerial));
            EXPECT_EQ(field(line, "programVersion"), "9.9");
            EXPECT_EQ(field(line, "version"), "9.9");
            EXPECT_EQ(field(line, "unitVersion"), started ? "" : c.unitVersion);
            if (started)
                continue;
            // Every phase the job went through, in order, and no more time
            // than the unit's whole job.
            const JsonLine::Value& phases = line.value("phases");
            // phases must be a JSON object.
            ASSERT_TRUE(phases.object);
            std::vector<std::string> names;
            double seconds = 0;
            for (const auto& [name, value] : phases.object->all()) {
                names.push_back(name);
                EXPECT_GE(value.number, 0.0) << name;
                seconds += value.number;
            }
            std::vector<std::string> expected = c.phases;
            // The parsed object's names are compared with the expected names sorted, so this check
            // covers the set of phases, not their order.
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(names, expected);
            const std::string text = home.read("uploads.jsonl");
            // The last "phases" object in the raw file belongs to the end line, which is written
            // last; finding each name after the one before checks the written order.
            std::size_t at = text.rfind("\"phases\":{");
            for (const std::string& name : c.phases) {
                const std::size_t next = text.find("\"" + name + "\":", at);
                EXPECT_NE(next, std::string::npos) << name;
                at = next;
            }
            // The phase times may sum above the whole duration by at most 0.1 s per phase.
            EXPECT_LE(seconds, line.number("durationSeconds") + 0.1 * c.phases.size());
            EXPECT_GT(phases.object->number("transfer"), 0.0);
        }
    }
}

// The record holds the digest of the file as the user gave it: an Intel HEX
// file is hashed, not the records made of it, and two files whose records
// sum alike are told apart.
TEST_F(JobLogTest, TheRecordHoldsTheDigestOfTheGivenFile)
{
    const std::string data = ":10000000000102030405060708090A0B0C0D0E0F78\n";
    // The two bodies differ only in the order of two data bytes, so the record file's checksum
    // matches while the hex files differ.
    const std::string swapped = ":10000000010002030405060708090A0B0C0D0E0F78\n";
    const std::string end = ":00000001FF\n";
    const std::string address = ":02000004800179\n";
    std::vector<JsonLine> written;
    for (const std::string& body : {data, swapped}) {
        std::filesystem::remove(log());
        home.write("fw.h86", address + body + end);
        makeLoggedForm();
        startUpload(home.file("fw.h86"));
        ASSERT_TRUE(runUntilIdle());
        const auto lines_ = lines();
        ASSERT_EQ(lines_.size(), 1u);
        written.push_back(lines_[0]);
        // The digest must be that of the .h86 file itself, not of the records made from it.
        EXPECT_EQ(field(written.back(), "fileSha256"), firmware::FileSha256(home.file("fw.h86")));
    }
    // The equal record checksums alone would not tell the two files apart; the digests must.
    EXPECT_EQ(field(written[0], "fileChecksum"), field(written[1], "fileChecksum"));
    EXPECT_NE(field(written[0], "fileSha256"), field(written[1], "fileSha256"));
}

// The unit's started line goes to the log before its first change: before
// "GO" of an upload, before Loader 1 of a factory job. A log that cannot
// take it ends the job as a file error with the unit untouched.
TEST_F(JobLogTest, NothingChangesOnAUnitWhoseStartCannotBeRecorded)
{
    const std::string old = makeRecordFile("old", 20);
    for (const bool factory : {false, true}) {
        SCOPED_TRACE(factory ? "factory" : "upload");
        std::filesystem::remove_all(log());
        sim::UnitConfig config;
        config.jumpersFitted = factory;
        config.expectedLoader2 = bootstrap::Loader2Bytes();
        // The unit's flash starts out holding the 20 records of old, which must still be there
        // afterwards.
        config.flashRecords = fileBytes(old);
        makeLoggedForm(config);
        if (factory) {
            pressButton(*form, "BtnBoot");
            ASSERT_TRUE(runUntilIdle(100));
        } else {
            startUpload(makeRecordFile("fw", 30));
        }
        // Checked when the job began, gone bad while it waited for the unit.
        std::filesystem::remove(log());
        std::filesystem::create_directory(log());
        if (factory)
            pressButton(*form, "BtnGoOn");
        ASSERT_TRUE(runUntilIdle());
        ASSERT_EQ(jobs.results.size(), 1u);
        EXPECT_EQ(jobs.results[0].kind, JobEnd::FileError);
        // The message must say that the unit was not touched and why.
        EXPECT_EQ(jobs.results[0].message, "Cannot write " + log() +
                                               ": it is a directory, not a file; the unit was not touched, since its "
                                               "record could not be written");
        // No record was accepted and no bootstrap command sent, for either kind of job.
        EXPECT_EQ(link->unit().counters().recordsAccepted, 0u);
        EXPECT_EQ(link->unit().counters().bootstrapCommands, 0u);
        expectMemoryHoldsRecords(old, link->unit().mainMemory());
        // The history must show neither the first step of a factory job nor the GO of an upload.
        for (const std::string& line : form->View.FUpHist.lines()) {
            EXPECT_NE(line, "Sending Loader 1...");
            EXPECT_NE(line, "Sending GO");
        }
        // The directory is removed so that the next iteration starts without it.
        std::filesystem::remove(log());
    }
}

TEST_F(JobLogTest, WorkThatNeverMetAUnitLeavesNoLine)
{
    makeLoggedForm();
    // A conversion, the upload view and a return to start never reach a unit, so no line may be
    // written.
    form->StartConversion(makeRecordFile("converted", 3));
    ASSERT_TRUE(runUntilIdle(100));
    pressButton(*form, "Btn2Upload");
    ASSERT_TRUE(runUntilIdle(100));
    pressButton(*form, "BtnBackToStart");
    EXPECT_TRUE(lines().empty());
}

TEST_F(JobLogTest, JobsEndingTogetherWriteWholeLines)
{
    // A second job object, on its own unit, writing the same log.
    makeLoggedForm();
    // The second form has its own clock, UI and simulated link, named "/dev/other", and writes the
    // same log file.
    FakeClock otherClock;
    RecordingUi otherUi;
    auto otherBackend = std::make_unique<sim::VirtualLink>(sim::UnitConfig{});
    sim::VirtualLink* otherLink = otherBackend.get();
    JobControls other(otherUi, otherClock, std::move(otherBackend), home.path(), [](int) { return "/dev/other"; });
    other.FormActivate();
    other.setJobLog(log(), "9.9");
    const std::string file = makeRecordFile("shared", 5);

    startUpload(file);
    pressButton(other, "Btn2Upload");
    // Up to 100 steps let the second form's Upload request settle to SeqState 0 before its file is
    // chosen.
    for (int i = 0; i < 100 && other.job().SeqState != 0; ++i) {
        otherLink->advance(SequencerTickUs);
        other.Timer1Timer();
    }
    otherUi.nextFile = file;
    pressButton(other, "BtnChooseFile");
    pressButton(other, "BtnStartRun");
    // Both forms are stepped in turn, each advancing its clock and link by one sequencer tick,
    // until both are idle or 10000 rounds pass.
    for (int i = 0; i < 10'000 && (form->job().SeqState != 0 || other.job().SeqState != 0); ++i) {
        tick();
        otherClock.now += SequencerTickSeconds;
        otherLink->advance(SequencerTickUs);
        other.Timer1Timer();
    }
    const auto written = lines();
    // Two whole lines must come out; lines() also fails the test on any line that does not parse,
    // as interleaved writes would give.
    ASSERT_EQ(written.size(), 2u);
    std::vector<std::string> devices = {field(written[0], "device"), field(written[1], "device")};
    std::sort(devices.begin(), devices.end());
    EXPECT_EQ(devices, (std::vector<std::string>{"/dev/other", "/dev/sim1"}));
}

// Names are whatever bytes the system holds; the log stays valid UTF-8 JSON
// and the bytes can still be told.
TEST(JsonStringTest, BytesThatAreNotUtf8AreWrittenAsHexText)
{
    struct Case {
        const char* name;
        std::string text;
        std::string json;
    };
    // A byte that is not part of valid UTF-8 becomes the text \xNN, whose backslash JSON then
    // escapes: "fw\xe9.h86" gives the JSON "fw\\xE9.h86". Valid sequences, including four-byte
    // ones, are kept; overlong, surrogate and above-U+10FFFF sequences are written byte by byte.
    const Case cases[] = {
        {"plain", "fw.h86", "\"fw.h86\""},
        {"Latin-1 byte", "fw\xe9.h86", "\"fw\\\\xE9.h86\""},
        {"UTF-8 kept", "fw\xc3\xa9.h86", "\"fw\xc3\xa9.h86\""},
        {"four-byte UTF-8 kept", "\xf0\x9f\x94\xa7", "\"\xf0\x9f\x94\xa7\""},
        {"cut sequence", "\xe2\x82", "\"\\\\xE2\\\\x82\""},
        {"stray continuation", "\x80x", "\"\\\\x80x\""},
        {"overlong slash", "\xc0\xaf", "\"\\\\xC0\\\\xAF\""},
        {"surrogate", "\xed\xa0\x80", "\"\\\\xED\\\\xA0\\\\x80\""},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\"\\\\xF4\\\\x90\\\\x80\\\\x80\""},
        {"controls", "a\tb\x01\"\\", "\"a\\tb\\u0001\\\"\\\\\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JsonString(c.text), c.json);
    }
    // OneLine drops trailing line breaks and the space before them, turns an inner CR LF into one
    // space and writes the bell byte as the text \x07.
    EXPECT_EQ(OneLine("unexpected response: ERASE BLOCK TIMEOUT: \r\n\r\n"),
              "unexpected response: ERASE BLOCK TIMEOUT:");
    EXPECT_EQ(OneLine("a\r\nb\x07"), "a b\\x07");
}

TEST_F(JobLogTest, FileNameThatIsNotUtf8GivesAValidLine)
{
    makeLoggedForm();
    const std::string file = makeRecordFile("fw\xe9", 3);
    startUpload(file);
    ASSERT_TRUE(runUntilIdle());
    const std::string text = home.read("uploads.jsonl");
    // Every byte of the log must be below 0x80, so the 0xE9 in the name appears only as escaped
    // text.
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    const auto written = lines();
    ASSERT_EQ(written.size(), 1u);
    // Parsed back, the file name holds the four characters \xE9 in place of the byte.
    EXPECT_EQ(field(written[0], "file"), home.file("fw") + "\\xE9.TUF");
}

// A log that cannot take the job's line stops the job before the port is
// opened: no unit goes unrecorded.
TEST_F(JobLogTest, LogThatCannotBeWrittenStopsTheJobBeforeTheUnit)
{
    struct Case {
        const char* name;
        // prepare returns an empty path where the platform cannot make that object, and the case
        // is skipped.
        std::function<std::string(const TempDir&)> prepare; // the log's path; empty where the system has none
        const char* fault;
    };
    const std::vector<Case> cases = {
        {"directory",
         [](const TempDir& t) {
             std::filesystem::create_directory(t.file("logdir"));
             return t.file("logdir");
         },
         "it is a directory"},
        {"FIFO",
         [](const TempDir& t) { return platform::makeFifo(t.file("log.fifo")) ? t.file("log.fifo") : std::string(); },
         "it is a FIFO"},
        {"full disk", [](const TempDir&) { return platform::fullDevice(); }, "it is a device"},
        {"missing folder", [](const TempDir& t) { return t.file("none/uploads.jsonl"); }, "No such file or directory"},
        {"link",
         [](const TempDir& t) {
             t.write("victim", "");
             return platform::makeSymlink(t.file("victim"), t.file("linked.jsonl")) ? t.file("linked.jsonl")
                                                                                    : std::string();
         },
         "symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new form per case, so exactly one result and one error are expected.
        makeForm();
        ui.errors.clear();
        const std::string path = c.prepare(home);
        if (path.empty())
            continue;
        form->setJobLog(path, "9.9");
        pressButton(*form, "Btn2Upload");
        runUntilIdle(100);
        ASSERT_EQ(jobs.results.size(), 1u);
        EXPECT_EQ(jobs.results[0].kind, JobEnd::FileError);
        // The job's end message is exactly the first error shown to the user.
        EXPECT_EQ(jobs.results[0].message, ui.errors.at(0));
        EXPECT_NE(ui.errors[0].find("Cannot write " + path + ": "), std::string::npos) << ui.errors[0];
        EXPECT_NE(ui.errors[0].find(c.fault), std::string::npos) << ui.errors[0];
        // The port is never opened and the choose button never shows.
        EXPECT_FALSE(link->isOpen());
        EXPECT_FALSE(form->View.BtnChooseFile.showing());
    }
    // Across all cases the link's target is still empty, so nothing was written through it.
    EXPECT_EQ(home.read("victim"), "");
}

} // namespace
