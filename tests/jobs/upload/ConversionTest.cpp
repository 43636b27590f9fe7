// The conversion of a chosen Intel HEX file inside the job: every file on its
// own, faults refused unless the user says otherwise, and the name shown as
// the user chose it.

#include "app/gui/ButtonRequests.h"
#include "tests/support/UnitFixture.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

const std::string dataRecords = ":100000000102030405060708090A0B0C0D0E0F1068\n"
                                ":10008000AABBCCDDEEFF0011223344556677889978\n";
const std::string endRecord = ":00000001FF\n";

class ConversionTest : public UnitFixture {
protected:
    void SetUp() override
    {
        makeForm();
        form->setJobLog(home.file("uploads.jsonl"), "test");
        pressButton(*form, "Btn2Upload");
        ASSERT_TRUE(runUntilIdle(100));
    }

    // The file chosen in the dialog; true when the upload is ready to start.
    bool choose(const std::string& name, const std::string& folder = {})
    {
        form->View.BtnChooseFile.show();
        ui.nextFile = name;
        ui.nextFolder = folder;
        pressButton(*form, "BtnChooseFile");
        runUntilIdle(1000);
        return form->View.BtnStartRun.showing();
    }

    std::string image(const std::string& name) const
    {
        const std::string bytes = home.read(name);
        EXPECT_EQ(bytes.size(), 4u << 20) << name;
        return bytes;
    }
};

// Address records of one file never move the data of the next.
TEST_F(ConversionTest, EachFileIsPlacedByItsOwnAddressRecords)
{
    home.write("high.h86", ":020000040010EA\n" + dataRecords + endRecord);
    home.write("plain.h86", dataRecords + endRecord);
    ASSERT_TRUE(choose(home.file("high.h86")));
    ASSERT_TRUE(choose(home.file("plain.h86")));
    const std::string afterHigh = image("plain.BIN");
    const std::string checksum = form->preparation().FileChecksumText;

    makeForm();
    pressButton(*form, "Btn2Upload");
    ASSERT_TRUE(runUntilIdle(100));
    ASSERT_TRUE(choose(home.file("plain.h86")));
    EXPECT_TRUE(afterHigh == image("plain.BIN"));
    EXPECT_EQ(form->preparation().FileChecksumText, checksum);
    EXPECT_EQ(static_cast<unsigned char>(afterHigh[0x80]), 0xAA);
}

// The screens and the log name the file as it was chosen; its outputs lie
// beside it, in the folder the dialog was in.
TEST_F(ConversionTest, ChosenNameIsShownAsChosen)
{
    fs::create_directories(home.file("data"));
    home.write("data/fw.h86", dataRecords + endRecord);
    std::vector<std::string> label8;
    const int watch = form->View.addObserver([&](const Control& c) {
        if (&c == &form->View.Label8)
            label8.push_back(c.caption());
    });
    ASSERT_TRUE(choose("fw.h86", home.file("data")));
    form->View.removeObserver(watch);
    EXPECT_NE(std::find(label8.begin(), label8.end(), "Emptying binary file:  fw.BIN ..."), label8.end());
    EXPECT_EQ(form->preparation().InputFileName, "fw.h86");
    EXPECT_TRUE(home.exists("data/fw.BIN"));
    EXPECT_TRUE(home.exists("data/fw.TUF"));
    EXPECT_FALSE(fs::exists("fw.TUF"));

    pressButton(*form, "BtnStartRun");
    ASSERT_TRUE(runUntilIdle());
    ASSERT_FALSE(jobs.results.empty());
    EXPECT_EQ(jobs.results.back().kind, JobEnd::Done) << jobs.results.back().message;
    EXPECT_NE(home.read("uploads.jsonl").find("\"file\":\"fw.h86\""), std::string::npos);
}

TEST_F(ConversionTest, FaultyFileIsConvertedOnlyWhenTheUserSaysSo)
{
    // The second record's checksum is damaged.
    home.write("bad.h86", ":100000000102030405060708090A0B0C0D0E0F1068\n"
                          ":10008000AABBCCDDEEFF0011223344556677889979\n" +
                              endRecord);
    const std::string fault = home.file("bad.h86") + " line 2: record checksum is 79, the record sums to 78";

    ui.convertAnywayAnswer = false;
    EXPECT_FALSE(choose(home.file("bad.h86")));
    EXPECT_EQ(ui.faultsAsked, std::vector<std::string>{fault});
    ASSERT_FALSE(jobs.results.empty());
    EXPECT_EQ(jobs.results.back().kind, JobEnd::FileError);
    EXPECT_EQ(form->View.Label12.caption(), fault);
    EXPECT_FALSE(home.exists("bad.BIN"));
    EXPECT_FALSE(home.exists("bad.TUF"));

    ui.convertAnywayAnswer = true;
    ui.faultsAsked.clear();
    ASSERT_TRUE(choose(home.file("bad.h86")));
    EXPECT_EQ(ui.faultsAsked.size(), 1u);
    EXPECT_EQ(ui.warnings, std::vector<std::string>{fault + " (converted anyway)"});
    EXPECT_EQ(form->View.LblFileWarning.caption(), "Warning: " + fault + " (converted anyway)");
    EXPECT_EQ(static_cast<unsigned char>(image("bad.BIN")[0x80]), 0xAA);

    pressButton(*form, "BtnStartRun");
    ASSERT_TRUE(runUntilIdle());
    const std::string log = home.read("uploads.jsonl");
    EXPECT_NE(log.find("\"forced\":true"), std::string::npos) << log;
    EXPECT_NE(log.find("record checksum is 79"), std::string::npos) << log;

    // The next file starts without the last one's warnings.
    home.write("good.h86", dataRecords + endRecord);
    ASSERT_TRUE(choose(home.file("good.h86")));
    EXPECT_EQ(form->View.LblFileWarning.caption(), "");
    EXPECT_FALSE(form->preparation().ConversionForced);
}

// The same fault in the window's tick ends the job, not the window.
TEST_F(ConversionTest, ExceptionInsideATickEndsTheJob)
{
    home.write("fw.h86", ":02000004800179\n" + dataRecords + endRecord);
    ui.onWarning = [](const std::string&) { throw std::runtime_error("out of order"); };
    EXPECT_FALSE(choose(home.file("fw.h86")));
    ASSERT_FALSE(jobs.results.empty());
    EXPECT_EQ(jobs.results.back().kind, JobEnd::ProgramError);
    EXPECT_EQ(jobs.results.back().message, "Program error in step 124: out of order");
    EXPECT_EQ(form->job().SeqState, 0);
}

} // namespace
