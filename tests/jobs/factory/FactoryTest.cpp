// Whole factory jobs against the simulated unit with its jumpers fitted.

#include "app/gui/ButtonRequests.h"
#include "jobs/factory/TargetImages.h"
#include "firmware/IntelHexReader.h"
#include "tests/support/UnitFixture.h"

namespace {

// Runs whole factory jobs through the form against the simulated unit with its jumpers fitted and
// Loader 2 given as the bytes it expects. The tests check the history, the screens, every write,
// the work files, the capture log and the flash the unit holds at the end. startFactory presses
// Boot, runs until idle so the proceed screen shows, then presses Proceed; runUntilIdle then
// drives the job itself. expectedFlash builds the reference image by reading the same memo through
// the Intel HEX reader into a fresh image file, so no flash bytes are written out in the test.
class FactoryTest : public UnitFixture {
protected:
    sim::UnitConfig jumpered()
    {
        sim::UnitConfig config;
        config.jumpersFitted = true;
        // The simulated unit is handed the exact Loader 2 bytes the job will send.
        config.expectedLoader2 = bootstrap::Loader2Bytes();
        return config;
    }

    // The 64 KiB image that the flash should hold after the job.
    std::vector<uint8_t> expectedFlash(const std::vector<std::string>& memo)
    {
        // A fresh image file with FactoryBlockCount blocks and a fresh address state, so the
        // reference image holds only what the memo's records put there.
        firmware::ImageFile image = firmware::CreateImageFile(home.file("expected.BIN"), firmware::FactoryBlockCount);
        firmware::HexAddressState state;
        firmware::ReadIntelHex(firmware::HexMemo{"memo", memo, nullptr}, state, image);
        return std::vector<uint8_t>(image.bytes().begin(), image.bytes().end());
    }

    void startFactory()
    {
        pressButton(*form, "BtnBoot");
        // A failed ASSERT returns from this helper only, so callers follow it with their own
        // ASSERT on runUntilIdle.
        ASSERT_TRUE(runUntilIdle(100));
        // On failure, the last history line shows why the proceed button did not appear.
        ASSERT_TRUE(form->View.BtnGoOn.showing()) << form->View.FUpHist.lines().back();
        pressButton(*form, "BtnGoOn");
    }

    // The history has a fixed order; only the checksum line and the elapsed seconds change from
    // job to job.
    static std::vector<std::string> expectedHistory(const std::string& checksum, const std::string& seconds)
    {
        return {"Opening Com Port 1...",
                "Port is open on Com 1 at 19200 baud",
                "Establishing comms with the C161 chip...",
                "Got correct response from C161 chip",
                "Sending Loader 1...",
                "Loader 1 complete",
                "Sending Loader 2...",
                "Loader 2 complete",
                "Sending Bootstrap...",
                "Sending line 163...",
                "Bootstrap Upload complete",
                "Changing baudrate to 38400...",
                "Emptying binary file...",
                "Binary file emptied",
                "Processing .h86 to .bin format...",
                ".bin complete",
                "Processing .bin to .tuf format...",
                ".tuf complete",
                "Checksum is " + checksum,
                "Got U,READY handshake",
                "Sending GO",
                "Erasing...",
                "Erase complete",
                "Sending FlashCode...",
                "Sending block 45 of 45...",
                "FlashCode Upload complete",
                " ",
                "Factory Upload completed in " + seconds + " seconds"};
    }
};

TEST_F(FactoryTest, WholeJobWritesTheFlashCode)
{
    makeForm(jumpered());
    startFactory();
    double started = clock.now;
    ASSERT_TRUE(runUntilIdle(5000));
    // The fake clock's elapsed time between Proceed and idle is cut to whole seconds by the cast,
    // which is the same form the final history line uses.
    std::string seconds = std::to_string(static_cast<long long>(clock.now - started));
    // 4CE9 is the checksum for the normal flash code; the conversion image gives 5F9B.
    EXPECT_EQ(history(), expectedHistory("4CE9", seconds));
    EXPECT_EQ(form->upload().BlockTotal, 45);
    const sim::SimulatedUnit& unit = link->unit();
    std::vector<uint8_t> flash(unit.bootFlash().contents().begin(), unit.bootFlash().contents().end());
    EXPECT_TRUE(flash == expectedFlash(bootstrap::MemoFlshCode()));
    EXPECT_EQ(unit.counters().bootstrapCommands, 163u);
    const ViewModel& v = form->View;
    EXPECT_EQ(v.Label1.caption(), "Turn off power to the Unit and remove the Bootstrap jumpers JP2 and JP3");
    EXPECT_EQ(v.Label16.caption(), "Click on <Go Back to Start> to upload main Application Software");
    EXPECT_EQ(v.Label16.colour(), Colour::Blue);
    EXPECT_EQ(v.Label16.fontSize(), 10);
    EXPECT_EQ(v.Label19.caption(), "");
    EXPECT_TRUE(v.BtnBackToStart.showing());
    // A successful job removes both work files; a time-out leaves them, as
    // TimeOutInTheUploadPhaseLeavesTheWorkFiles checks.
    EXPECT_FALSE(home.exists("Reserved.BIN"));
    EXPECT_FALSE(home.exists("Reserved.TUF"));
}

TEST_F(FactoryTest, EachLoaderAndBootstrapRecordIsOneWrite)
{
    recordWrites = true;
    makeForm(jumpered());
    startFactory();
    ASSERT_TRUE(runUntilIdle(5000));
    ASSERT_EQ(jobs.results.size(), 1u);
    EXPECT_EQ(jobs.results[0].kind, JobEnd::Done) << jobs.results[0].message;
    // The zero byte until the chip answers, Loader 1, Loader 2, then one
    // bootstrap command per write, then the upload at 38400 baud from "U".
    std::size_t at = 0;
    // Skips the leading one-byte zero writes, which are repeated until the chip answers; there
    // must be at least one.
    while (at < writes.size() && writes[at] == std::vector<uint8_t>{0x00})
        ++at;
    ASSERT_GT(at, 0u);
    // At least Loader 1, Loader 2 and one more write must follow the zero bytes.
    ASSERT_LT(at + 2, writes.size());
    EXPECT_EQ(writes[at++].size(), 32u);
    EXPECT_EQ(writes[at++], bootstrap::Loader2Bytes());
    std::size_t commands = 0;
    // Bootstrap commands run up to the first write that is exactly "U", which opens the 38400 baud
    // upload.
    for (; at < writes.size() && writes[at] != std::vector<uint8_t>{'U'}; ++at, ++commands) {
        const std::vector<uint8_t>& command = writes[at];
        ASSERT_FALSE(command.empty());
        switch (command[0]) {
        case 0x00:
            ASSERT_GE(command.size(), 4u);
            // A data command is a 4-byte header whose second byte is the data length, followed by
            // the data: a length of 0x0C gives 16 bytes.
            EXPECT_EQ(command.size(), 4u + command[1]);
            break;
        case 0x04: EXPECT_EQ(command.size(), 2u); break;
        case 0x01: EXPECT_EQ(command.size(), 1u); break;
        default: ADD_FAILURE() << "bootstrap command " << int(command[0]);
        }
    }
    // Each command was one write only if the number of writes equals the number of commands the
    // unit counted.
    EXPECT_EQ(commands, link->unit().counters().bootstrapCommands);
    std::size_t records = 0;
    for (; at < writes.size(); ++at)
        records += writes[at].size() == 135;
    EXPECT_EQ(records, 45u);
}

TEST_F(FactoryTest, ConversionImageWhenSelected)
{
    makeForm(jumpered());
    form->setConversionImageSelected(true);
    pressButton(*form, "BtnBoot");
    ASSERT_TRUE(runUntilIdle(100));
    // The conversion jumper label appears on the proceed screen and is hidden as soon as Proceed
    // is pressed.
    EXPECT_TRUE(form->View.LblConvJP3.showing());
    pressButton(*form, "BtnGoOn");
    EXPECT_FALSE(form->View.LblConvJP3.visible());
    ASSERT_TRUE(runUntilIdle(5000));
    // Indexes 18 and 24 are the checksum line and the block line, at the same positions as in
    // expectedHistory.
    EXPECT_EQ(history()[18], "Checksum is 5F9B");
    EXPECT_EQ(history()[24], "Sending block 45 of 45...");
    std::vector<uint8_t> flash(link->unit().bootFlash().contents().begin(), link->unit().bootFlash().contents().end());
    EXPECT_TRUE(flash == expectedFlash(bootstrap::MemoConvFlash()));
}

TEST_F(FactoryTest, EitherIdentificationByteIsAccepted)
{
    // Each byte gets a fresh form and unit; history index 3 is the handshake's result line.
    for (uint8_t id : {uint8_t{0xB5}, uint8_t{0xD5}}) {
        sim::UnitConfig config = jumpered();
        config.identificationByte = id;
        makeForm(config);
        startFactory();
        ASSERT_TRUE(runUntilIdle(5000));
        EXPECT_EQ(history()[3], "Got correct response from C161 chip") << int(id);
        EXPECT_EQ(history().back().rfind("Factory Upload completed in ", 0), 0u) << int(id);
    }
}

TEST_F(FactoryTest, ScreenBeforeProceed)
{
    makeForm(jumpered());
    // The port typed into CommPortBox appears in the history and in commsUP.txt, together with
    // 38400, the upload baud.
    form->View.CommPortBox.setText("4");
    pressButton(*form, "BtnBoot");
    EXPECT_EQ(form->job().HelpContextNo, 9);
    EXPECT_TRUE(form->View.FactoryBox.showing());
    EXPECT_FALSE(form->View.OpeningBox.visible());
    ASSERT_TRUE(runUntilIdle(100));
    const ViewModel& v = form->View;
    EXPECT_EQ(v.Label1.caption(), "With power off, put a jumper on the Bootstrap Enable header (JP2) and a jumper on "
                                  "the Bootblock Unprotect header (JP3)");
    EXPECT_EQ(v.Label1.colour(), Colour::Red);
    EXPECT_EQ(v.Label16.caption(), "Turn the Unit power on, then click on <Proceed>");
    EXPECT_EQ(v.Label19.caption(), "Factory Upload will take about 19 seconds");
    EXPECT_FALSE(v.LblConvJP3.visible());
    EXPECT_EQ(history(), (std::vector<std::string>{"Opening Com Port 4...", "Port is open on Com 4 at 19200 baud"}));
    EXPECT_EQ(home.read("commsUP.txt"), "4,38400\r\n");
}

TEST_F(FactoryTest, TimeOutInTheUploadPhaseLeavesTheWorkFiles)
{
    makeForm(jumpered());
    startFactory();
    // Ticks until the job reaches SeqState 44, capped at 2000 ticks; the ASSERT stops the test if
    // it is never reached.
    for (int i = 0; i < 2000 && form->job().SeqState != 44; ++i)
        tick();
    ASSERT_EQ(form->job().SeqState, 44);
    // The unit restarts in its bootstrap loader and no longer answers "U".
    link->powerCycleUnit();
    ASSERT_TRUE(runUntilIdle(1000));
    EXPECT_EQ(history().back(), "Timed out waiting for response");
    // After a time-out, only Back to Start is offered, not Repeat Upload.
    EXPECT_TRUE(form->View.BtnBackToStart.showing());
    EXPECT_FALSE(form->View.BtnRepeatUpload.visible());
    EXPECT_TRUE(home.exists("Reserved.BIN"));
    EXPECT_TRUE(home.exists("Reserved.TUF"));
}

TEST_F(FactoryTest, CaptureShowsBootstrapAndFlashLines)
{
    makeForm(jumpered());
    // The first press turns capture on; the second, after the job, turns it off before the log is
    // read.
    pressButton(*form, "BtnCaptureFile");
    startFactory();
    ASSERT_TRUE(runUntilIdle(5000));
    pressButton(*form, "BtnCaptureFile");
    std::string log = home.read("Capture.txt");
    // Tagged lines show the zero byte sent, the first bootstrap memo line and the flash code's
    // second memo line.
    EXPECT_NE(log.find("[out]char 0"), std::string::npos);
    EXPECT_NE(log.find("[mem]" + bootstrap::MemoBoot()[0]), std::string::npos);
    EXPECT_NE(log.find("[fsh]" + bootstrap::MemoFlshCode()[1]), std::string::npos);
}

} // namespace
