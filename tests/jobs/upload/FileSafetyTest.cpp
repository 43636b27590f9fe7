// Files chosen for a job that hold nothing for the unit or are damaged, and
// the files of an earlier job: a failing choice never reaches the unit and
// never costs an earlier, finished file.

#include "app/gui/ButtonRequests.h"
#include "jobs/factory/TargetImages.h"
#include "tests/support/Platform.h"
#include "tests/support/UnitFixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

// Three 16-byte data records at 0x000000 and an end record.
const std::string goodHex = ":100000000102030405060708090A0B0C0D0E0F1068\n"
                            ":10008000AABBCCDDEEFF0011223344556677889978\n"
                            ":10010000000102030405060708090A0B0C0D0E0F77\n"
                            ":00000001FF\n";

class FileSafetyTest : public UnitFixture {
protected:
    void SetUp() override
    {
        // The unit's jumper setting comes from the jumpers field, so a test that needs jumpers
        // sets the field first and then calls SetUp again, which makes the form anew with that
        // config.
        sim::UnitConfig config;
        config.jumpersFitted = jumpers;
        config.expectedLoader2 = bootstrap::Loader2Bytes();
        makeForm(config);
    }

    // Software Upload with the port open, then the file chosen; true when
    // the upload is ready to start.
    bool choose(const std::string& path)
    {
        // Btn2Upload is pressed only when the choose button is hidden, so a second choice on the
        // same form reuses the Upload view that is already open.
        if (!form->View.BtnChooseFile.visible()) {
            pressButton(*form, "Btn2Upload");
            runUntilIdle(100);
        }
        // The recording UI's next file is set before the choose button is pressed, so the button's
        // request for a file gets this path.
        ui.nextFile = path;
        pressButton(*form, "BtnChooseFile");
        runUntilIdle(1000);
        // Readiness is judged only by whether BtnStartRun shows after at most 1000 idle steps; an
        // error or a stalled conversion both read as false.
        return form->View.BtnStartRun.showing();
    }

    // An absent file reads as the marker "(none)", so a before-and-after comparison also fails
    // when a file vanished or was newly made.
    std::string contents(const std::string& name) const { return home.exists(name) ? home.read(name) : "(none)"; }

    // A file error named the file, and the job ended on it.
    void expectRefused(const std::string& path, const std::string& fault)
    {
        // Only the last result and the last error are checked, so callers looping over cases need
        // not empty jobs.results, but they clear ui.errors first when they also count errors.
        ASSERT_FALSE(jobs.results.empty());
        EXPECT_EQ(jobs.results.back().kind, JobEnd::FileError);
        ASSERT_FALSE(ui.errors.empty()) << path;
        EXPECT_NE(ui.errors.back().find(path), std::string::npos) << ui.errors.back();
        EXPECT_NE(ui.errors.back().find(fault), std::string::npos) << ui.errors.back();
        EXPECT_FALSE(form->View.BtnStartRun.showing());
        // SeqState 0 is the value the other tests wait for as the end of a job, so the refusal
        // must leave no sequence running.
        EXPECT_EQ(form->job().SeqState, 0);
    }

    // Back to the start, then the whole factory job.
    void runFactoryJob()
    {
        // BtnBoot gets at most 100 idle steps and must go idle, then BtnGoOn runs the rest of the
        // factory job with runUntilIdle's default bound.
        pressButton(*form, "BtnBackToStart");
        pressButton(*form, "BtnBoot");
        ASSERT_TRUE(runUntilIdle(100));
        pressButton(*form, "BtnGoOn");
        ASSERT_TRUE(runUntilIdle());
    }

    // Read only by SetUp; false unless a test sets it before calling SetUp again.
    bool jumpers = false;
};

TEST_F(FileSafetyTest, FilesWithNothingForTheUnitAreRefused)
{
    struct Case {
        const char* name;
        std::string content;
        const char* fault;
    };
    const std::vector<Case> cases = {
        {"text.h86", "hello world\n", "line 1"},
        {"endonly.h86", ":00000001FF\n", "holds no data for the unit"},
        {"erased.bin", std::string(4096, '\xFF'), "holds no data for the unit"},
        {"empty.TUF", "0000", "holds no data for the unit"}, // the record file of an erased image
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home.write(c.name, c.content);
        // Errors are cleared per case, so the size check counts only this case's error.
        ui.errors.clear();
        EXPECT_FALSE(choose(home.file(c.name)));
        EXPECT_EQ(ui.errors.size(), 1u);
        expectRefused(home.file(c.name), c.fault);
        // The stem drops the extension, e.g. "endonly.h86" gives "endonly", and no endonly.BIN or
        // endonly.TUF may be left by a refused hex file.
        const std::string base = fs::path(c.name).stem().string();
        if (fs::path(c.name).extension() == ".h86") {
            EXPECT_FALSE(home.exists(base + ".BIN"));
            EXPECT_FALSE(home.exists(base + ".TUF"));
        }
    }
    // The form and unit are not remade inside the loop, so this zero covers all four refused
    // choices together.
    EXPECT_EQ(link->unit().counters().recordsAccepted, 0u);
}

TEST_F(FileSafetyTest, DamagedRecordIsRefusedBeforeTheUnitIsTouched)
{
    std::string file = makeRecordFile("damaged", 3);
    std::vector<uint8_t> bytes = fileBytes(file);
    // Records are 135 bytes each (a 3-record file is 3 * 135 + 4 bytes), so offset 135 + 134 = 269
    // is the last byte of the second record; XOR with 0x01 always changes it.
    bytes[135 + 134] ^= 0x01; // the checksum byte of record 2
    // The altered bytes overwrite damaged.TUF in home, which this test relies on being the file
    // that makeRecordFile returned.
    home.write("damaged.TUF", std::string(bytes.begin(), bytes.end()));
    EXPECT_FALSE(choose(file));
    // The refusal must name record 2, the one whose byte was flipped.
    expectRefused(file, "record 2");
}

TEST_F(FileSafetyTest, FailingChoiceLeavesTheFilesOfAnEarlierConversion)
{
    struct Case {
        const char* name;
        std::function<std::string(const TempDir&)> prepare; // returns the file to choose
    };
    const std::vector<Case> cases = {
        {"recordFileOfWrongLength",
         [](const TempDir& t) {
             // 100 bytes cannot be whole 135-byte records plus a 4-byte trailer, since even one
             // record with its trailer needs 139.
             t.write("other.TUF", std::string(100, 'x'));
             return t.file("other.TUF");
         }},
        {"imageOverFourMebibytes",
         [](const TempDir& t) {
             // One byte over 4 MiB, the size that OutputNamesThatAreNotPlainFiles shows a
             // converted image to have.
             t.write("huge.bin", std::string(4 * 1024 * 1024 + 1, '\x01'));
             return t.file("huge.bin");
         }},
        {"brokenFileOfTheSameName",
         [](const TempDir& t) {
             // The broken file takes the very name of the earlier good input, so a failed
             // conversion of it must still keep the Firmware.BIN and Firmware.TUF made from the
             // good one.
             t.write("Firmware.h86", ":10000000XX\n");
             return t.file("Firmware.h86");
         }},
        {"sameNameWithoutData",
         [](const TempDir& t) {
             // Same name again, with only an end record and no data, which the first test shows is
             // refused as holding no data.
             t.write("Firmware.h86", ":00000001FF\n");
             return t.file("Firmware.h86");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp gives each case a new form, but home persists, so the good conversion below
        // rewrites Firmware.BIN and Firmware.TUF before each case.
        SetUp();
        ui.errors.clear();
        home.write("Firmware.h86", goodHex);
        // A successful choice first leaves the outputs whose exact bytes must survive the later
        // failing choice.
        ASSERT_TRUE(choose(home.file("Firmware.h86")));
        const std::string image = contents("Firmware.BIN");
        const std::string records = contents("Firmware.TUF");
        // Three records of 135 bytes plus a 4-byte trailer: 3 * 135 + 4 = 409 bytes.
        ASSERT_EQ(records.size(), 3u * 135 + 4);

        // prepare writes its file in home and returns the path to choose; the choice must fail
        // with exactly one error.
        EXPECT_FALSE(choose(c.prepare(home)));
        EXPECT_EQ(ui.errors.size(), 1u);
        // contents turns a deleted output into "(none)", so losing either earlier file also fails
        // here.
        EXPECT_EQ(contents("Firmware.BIN"), image);
        EXPECT_EQ(contents("Firmware.TUF"), records);
    }
}

TEST_F(FileSafetyTest, FactoryJobWhoseWorkFileCannotBeMadeLeavesEarlierFiles)
{
    // The factory job needs a jumpered unit, so the field is set before the form is made again.
    jumpers = true;
    SetUp();
    home.write("Firmware.h86", goodHex);
    ASSERT_TRUE(choose(home.file("Firmware.h86")));
    const std::string image = contents("Firmware.BIN");
    // A directory is put at Reserved.BIN; the history check below shows that the factory job tries
    // to make its work file at that name.
    fs::create_directory(home.file("Reserved.BIN"));

    runFactoryJob();
    ASSERT_FALSE(jobs.results.empty());
    EXPECT_EQ(jobs.results.back().kind, JobEnd::FileError);
    // The last history line must name the path that could not be made.
    EXPECT_NE(history().back().find(home.file("Reserved.BIN")), std::string::npos) << history().back();
    EXPECT_EQ(contents("Firmware.BIN"), image);
    EXPECT_TRUE(home.exists("Firmware.TUF"));
    // The refusal leaves the directory in place rather than removing it.
    EXPECT_TRUE(fs::is_directory(home.file("Reserved.BIN")));
}

TEST_F(FileSafetyTest, OutputNamesThatAreNotPlainFiles)
{
    struct Case {
        const char* name;
        std::function<bool(const TempDir&)> prepare; // false: the system cannot make it
        bool converts;
        const char* fault;
    };
    const std::vector<Case> cases = {
        {"fifoAtTheImageName", [](const TempDir& t) { return platform::makeFifo(t.file("Firmware.BIN")); }, false,
         "FIFO"},
        {"directoryAtTheRecordName", [](const TempDir& t) { return fs::create_directory(t.file("Firmware.TUF")); },
         false, "directory"},
        {"linkToTheInputAtTheImageName",
         [](const TempDir& t) { return platform::makeSymlink(t.file("Firmware.h86"), t.file("Firmware.BIN")); }, true,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ui.errors.clear();
        // remove_all also clears a directory left by an earlier case, since home persists across
        // SetUp.
        for (const char* name : {"Firmware.BIN", "Firmware.TUF"})
            fs::remove_all(home.file(name));
        home.write("Firmware.h86", goodHex);
        // prepare returns false where the platform cannot make the object, e.g. no FIFOs, and that
        // case is skipped.
        if (!c.prepare(home))
            continue;
        EXPECT_EQ(choose(home.file("Firmware.h86")), c.converts);
        if (c.converts) {
            EXPECT_TRUE(ui.errors.empty());
            // The link at the image name is replaced by a regular file rather than written
            // through.
            EXPECT_FALSE(fs::is_symlink(home.file("Firmware.BIN")));
            // The image comes out at 4 MiB although the hex holds only three 16-byte records.
            EXPECT_EQ(fs::file_size(home.file("Firmware.BIN")), 4u * 1024 * 1024);
        } else {
            ASSERT_EQ(ui.errors.size(), 1u);
            EXPECT_NE(ui.errors[0].find(c.fault), std::string::npos) << ui.errors[0];
        }
        // In every case the input is unchanged; in the link case, writing through the link would
        // have overwritten it.
        EXPECT_EQ(home.read("Firmware.h86"), goodHex);
    }
}

TEST_F(FileSafetyTest, FactoryJobReadsItsImagesAfreshAfterAConversion)
{
    jumpers = true;
    SetUp();
    // The extended linear address 0010 sets the linear digit to "1".
    home.write("high.h86", ":020000040010EA\n" + goodHex);
    // high.h86 is converted on the same form just before the factory job.
    ASSERT_TRUE(choose(home.file("high.h86")));

    runFactoryJob();
    ASSERT_FALSE(jobs.results.empty());
    // The job must end Done with the checksum line and the 45 blocks that JobLogTest also expects
    // of a factory job on a fresh form, so the earlier conversion left no trace in them.
    EXPECT_EQ(jobs.results.back().kind, JobEnd::Done) << jobs.results.back().message;
    EXPECT_NE(std::find(history().begin(), history().end(), "Checksum is 4CE9"), history().end());
    EXPECT_EQ(form->upload().BlockTotal, 45);
    EXPECT_EQ(form->upload().BlocksSent, 45);
}

// The record file is read once, before the upload: what happens to it on
// disk meanwhile changes neither what the unit gets nor the verdict nor the
// log.
TEST_F(FileSafetyTest, RecordFileChangedDuringTheUploadChangesNothingOfIt)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& file, const std::string& other)> change;
    };
    const Case cases[] = {
        {"cut short", [](const std::string& file, const std::string&) { fs::resize_file(file, 135); }},
        {"replaced by rename", [](const std::string& file, const std::string& other) { fs::rename(other, file); }},
        {"rewritten in place",
         [](const std::string& file, const std::string& other) {
             // Not copy_file: mingw's library refuses to overwrite with it.
             std::ifstream in(other, std::ios::binary);
             std::ofstream(file, std::ios::binary | std::ios::trunc) << in.rdbuf();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::string log = home.file("uploads.jsonl");
        // The log is removed per case, so the finds below cannot be satisfied by a line from an
        // earlier case.
        fs::remove(log);
        form->setJobLog(log, "test");
        form->setFastTransfer(true);
        // Enough records for the unit's checksum to be asked after its re-boot.
        const std::string file = makeRecordFile("fw", 2000);
        const std::string trailer = firmware::ReadTrailer(file, 2000);
        const std::string other = makeRecordFile("other", 2001, 2);
        // The two files must have different trailers, or the checks below could not tell which
        // file the unit received.
        ASSERT_NE(firmware::ReadTrailer(other, 2001), trailer);
        startUpload(file);
        // The 100000-tick bound makes a stalled upload fail at the next assert instead of hanging.
        for (int i = 0; i < 100'000 && form->upload().BlocksSent < 1000; ++i)
            tick();
        ASSERT_EQ(form->upload().BlocksSent, 1000);
        // Halfway, at 1000 of 2000 blocks, the file on disk is cut to one record, replaced by
        // rename with the 2001-record file, or overwritten in place.
        c.change(file, other);

        ASSERT_TRUE(runUntilIdle());
        ASSERT_FALSE(jobs.results.empty());
        EXPECT_EQ(jobs.results.back().kind, JobEnd::Verified) << jobs.results.back().message;
        EXPECT_EQ(form->View.Label15.caption(), "Checksums match, Upload successful");
        // The upload's own file checksum must still be the trailer read before the change.
        EXPECT_EQ(form->upload().UploadFileChecksum, trailer);
        char unitSum[8];
        // The unit's memory checksum is written as at least four upper-case hex digits, the form
        // the trailer is compared in; the 8-byte buffer holds up to 7 digits and the terminator.
        std::snprintf(unitSum, sizeof unitSum, "%04X", link->unit().mainMemory().checksum());
        EXPECT_EQ(unitSum, trailer);
        const std::string line = home.read("uploads.jsonl");
        // The log line must carry the original trailer and a verified result, not anything from
        // the changed file.
        EXPECT_NE(line.find("\"fileChecksum\":\"" + trailer + "\""), std::string::npos) << line;
        EXPECT_NE(line.find("\"result\":\"verified\""), std::string::npos) << line;
    }
}

TEST_F(FileSafetyTest, RecordFileThatCannotBeOpenedGivesTheSystemsReasonOnly)
{
    pressButton(*form, "Btn2Upload");
    ASSERT_TRUE(runUntilIdle(100));
    // The input is set directly through the test access, bypassing the choose button, so
    // PrepareInputFile alone must report the missing file.
    JobControlsTestAccess::setInputFile(*form, home.file("missing.TUF"));
    form->PrepareInputFile();
    runUntilIdle(100);
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_NE(ui.errors[0].find("missing.TUF"), std::string::npos);
    // The status label shows exactly the one error text, with nothing added.
    EXPECT_EQ(form->View.Label12.caption(), ui.errors[0]);
    EXPECT_EQ(jobs.results.back().kind, JobEnd::FileError);
}

TEST_F(FileSafetyTest, InputThatIsNotAFileIsNamedForWhatItIs)
{
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> make; // false: the system cannot make it
        const char* fault;
    };
    // The missing case makes nothing and returns true, so its path does not exist when chosen.
    const std::vector<Case> cases = {
        {"folder.h86", [](const std::string& p) { return fs::create_directory(p); }, "directory"},
        {"pipe.h86", [](const std::string& p) { return platform::makeFifo(p); }, "FIFO"},
        {"missing.h86", [](const std::string&) { return true; }, "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A false from make means the platform cannot make that object, and the case is skipped.
        if (!c.make(home.file(c.name)))
            continue;
        ui.errors.clear();
        EXPECT_FALSE(choose(home.file(c.name)));
        expectRefused(home.file(c.name), c.fault);
    }
}

} // namespace

// Every kind of name the program opens (settings, capture, log, outputs)
// with a FIFO, a directory, a device or a link at it: nothing waits on
// open(), nothing is written through a link, and a refusal names the file.
TEST_F(FileSafetyTest, NoNameBlocksOrIsWrittenThroughALink)
{
    // Every one of the 4 uses is tried with every one of the 4 kinds, 16 combinations in all, each
    // on a newly made form.
    enum class Kind { Fifo, Directory, Device, Link };
    enum class Use { Settings, Capture, Log, Output };
    struct KindCase {
        Kind kind;
        const char* name;
        const char* fault; // in the message; empty where the link is followed or replaced
    };
    struct UseCase {
        Use use;
        const char* fileName;
    };
    const KindCase kinds[] = {{Kind::Fifo, "FIFO", "it is a FIFO"},
                              {Kind::Directory, "directory", "it is a directory"},
                              {Kind::Device, "device", "it is a device"},
                              {Kind::Link, "link", "symbolic link"}};
    const UseCase uses[] = {{Use::Settings, "commsUP.txt"},
                            {Use::Capture, "Capture.txt"},
                            {Use::Log, "uploads.jsonl"},
                            {Use::Output, "Firmware.BIN"}};
    TempDir outside;
    for (const UseCase& u : uses) {
        for (const KindCase& k : kinds) {
            SCOPED_TRACE(std::string(u.fileName) + " is a " + k.name);
            // All five names are cleared per combination, so only the object made below stands at
            // the name under test.
            for (const char* name : {"commsUP.txt", "Capture.txt", "uploads.jsonl", "Firmware.BIN", "Firmware.TUF"})
                fs::remove_all(home.file(name));
            const std::string path = home.file(u.fileName);
            // The victim holds a settings line with port 2, so a settings link that is followed
            // shows port 2, and any write through a link would change this text.
            const std::string victimText = "2,57600\r\n";
            outside.write("victim", victimText);
            switch (k.kind) {
            case Kind::Fifo:
                if (!platform::makeFifo(path))
                    continue;
                break;
            // Directory creation is not checked and never skips a combination.
            case Kind::Directory: fs::create_directory(path); break;
            case Kind::Device:
                if (!platform::makeNullDeviceNode(path))
                    continue;
                break;
            case Kind::Link:
                if (!platform::makeSymlink(outside.file("victim"), path))
                    continue;
                break;
            }
            ui.errors.clear();
            // The form is made anew after the object is in place, since the settings are read when
            // it is built.
            makeForm(sim::UnitConfig{}); // reads the settings at start-up
            const bool isLink = k.kind == Kind::Link;
            auto expectNamed = [&] {
                ASSERT_FALSE(ui.errors.empty());
                EXPECT_NE(ui.errors.back().find(path), std::string::npos) << ui.errors.back();
                EXPECT_NE(ui.errors.back().find(k.fault), std::string::npos) << ui.errors.back();
            };
            switch (u.use) {
            case Use::Settings:
                if (isLink) {
                    // A settings file is only read: a link to one is followed.
                    EXPECT_TRUE(ui.errors.empty());
                    // Port 2 comes from the victim's text, read through the link.
                    EXPECT_EQ(form->View.CommPortBox.text(), "2");
                } else {
                    expectNamed();
                    EXPECT_NE(ui.errors.back().find("ignored"), std::string::npos) << ui.errors.back();
                    // Port 1 is what the form shows when the settings are ignored, as in the
                    // oversized-settings test.
                    EXPECT_EQ(form->View.CommPortBox.text(), "1");
                }
                break;
            case Use::Capture:
                pressButton(*form, "BtnCaptureFile");
                EXPECT_FALSE(form->CaptureEnabled());
                expectNamed();
                break;
            case Use::Log:
                // A job log aimed at the object must stop the upload as a file error before the
                // port is opened.
                form->setJobLog(path, "9.9");
                pressButton(*form, "Btn2Upload");
                runUntilIdle(100);
                ASSERT_FALSE(jobs.results.empty());
                EXPECT_EQ(jobs.results.back().kind, JobEnd::FileError);
                EXPECT_FALSE(link->isOpen()); // the unit was never touched
                expectNamed();
                break;
            case Use::Output:
                home.write("Firmware.h86", goodHex);
                // The conversion succeeds only when the image name is a link, which is then
                // replaced.
                EXPECT_EQ(choose(home.file("Firmware.h86")), isLink);
                if (isLink) {
                    EXPECT_FALSE(fs::is_symlink(path)); // replaced, not followed
                    EXPECT_TRUE(ui.errors.empty());
                } else {
                    expectNamed();
                    // When the image name is refused, no record file is made either.
                    EXPECT_FALSE(home.exists("Firmware.TUF"));
                }
                break;
            }
            // After every combination the file outside home still holds its text, so nothing was
            // written through a link.
            EXPECT_EQ(outside.read("victim"), victimText);
            // The object is removed so that the next combination starts from an empty name.
            fs::remove_all(path);
        }
    }
}

// A settings file is a few short lines: a large one is never read whole and
// counts as missing, with a note naming it.
TEST_F(FileSafetyTest, OversizedSettingsFileIsIgnoredWithANote)
{
    for (const char* name : {"commsUP.txt", "transfer.txt"}) {
        SCOPED_TRACE(name);
        // Each first line is one the form would otherwise apply: port 2 for commsUP.txt, fast
        // transfer for transfer.txt.
        const std::string first = std::string(name) == "commsUP.txt" ? "2,38400\r\n" : "fast-transfer=on\n";
        // 1 MiB of '#' follows, far past the 4096-byte limit named in the message.
        home.write(name, first + std::string(1024 * 1024, '#'));
        ui.errors.clear();
        makeForm(sim::UnitConfig{});
        ASSERT_EQ(ui.errors.size(), 1u);
        EXPECT_EQ(ui.errors[0], "Cannot read " + home.file(name) +
                                    ": it is larger than 4096 bytes, too large for a settings file; it is ignored");
        // Port 1 and an unchecked fast-transfer box show that even the valid first line was not
        // applied.
        EXPECT_EQ(form->View.CommPortBox.text(), "1");
        EXPECT_FALSE(form->View.ChkFastTransfer.checked());
        // The file is removed so that the next name is tried alone.
        fs::remove(home.file(name));
    }
}
