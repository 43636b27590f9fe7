/*
 * Checks how the port-opening steps of an upload go forward, one step per tick, by driving the
 * form through its buttons and timer ticks. The steps run 5, then 6, then 10, then 0. Step 6 waits
 * for the port to open, for up to twenty ticks. Step 10 reports the result on the screen, in the
 * settings file, in the capture log or in the factory history. A parameterised suite checks that a
 * failed open ends the job with the system's reason and, when permission was refused, with the
 * group that grants it.
 */
#include "app/gui/ButtonRequests.h"
#include "tests/support/CaseName.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/Platform.h"

namespace {

class PortStepsTest : public CoreFixture {
protected:
    // Activates the form, fills in both boxes and presses the upload button, which leaves the job
    // at step 5 ready for the first tick.
    void start(const std::string& port = "1", const std::string& baud = "38400")
    {
        form->FormActivate();
        form->View.CommPortBox.setText(port);
        form->View.BaudRateBox.setText(baud);
        pressButton(*form, "Btn2Upload");
    }
};

TEST_F(PortStepsTest, OpenPortIsReportedOneTickAfterItIsSeen)
{
    // Port "2" is opened as device "/dev/fake2" in this fixture, so the device check below shows
    // which number was used.
    start("2");
    tick(); // step 5
    EXPECT_EQ(form->job().SeqState, 6);
    tick(); // step 6 sees the port open
    EXPECT_EQ(form->job().SeqState, 10);
    // Step 10 reports the result and returns the job to step 0, which shows the file button and
    // writes the port and rate with CRLF.
    tick();
    EXPECT_EQ(form->job().SeqState, 0);
    EXPECT_EQ(form->View.Label12.caption(), "Port is open on Com 2 at 38400 baud");
    EXPECT_TRUE(form->View.BtnChooseFile.showing());
    EXPECT_EQ(line.device, "/dev/fake2");
    EXPECT_EQ(home.read("commsUP.txt"), "2,38400\r\n");
}

TEST_F(PortStepsTest, PortThatNeverOpensIsGivenUpAtTheTwentiethTick)
{
    line.openResult = serial::IE_HARDWARE;
    start("1", "57600");
    tick(); // step 5
    // One tick ran step 5. Nineteen more ticks in step 6 still wait, and the twentieth moves to
    // step 10.
    tick(19);
    EXPECT_EQ(form->job().SeqState, 6);
    tick();
    EXPECT_EQ(form->job().SeqState, 10);
    tick();
    EXPECT_EQ(form->View.Label12.caption(), "Port did not open on Com 1 at 57600 baud");
    // A failed open shows no error box, keeps the file button hidden and writes no settings file.
    EXPECT_FALSE(form->View.BtnChooseFile.visible());
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_FALSE(home.exists("commsUP.txt"));
}

TEST_F(PortStepsTest, RefusedRateLeavesThePreviousOneInForce)
{
    // The rate 14401 gets past the button's check but is refused when the line is set, so the
    // error box names it and the line keeps 9600.
    start("1", "14401");
    tick(3);
    EXPECT_EQ(ui.errors, std::vector<std::string>{"Baudrate is not valid"});
    EXPECT_EQ(form->View.Label12.caption(), "Port is open on Com 1 at 9600 baud");
}

TEST_F(PortStepsTest, ChangedPortNumberReopensOnTheNewDevice)
{
    start("1");
    tick(3);
    ASSERT_EQ(line.device, "/dev/fake1");
    // Going back to the start leaves the port open, so the second press must notice the new number
    // and open again rather than reuse the open line.
    pressButton(*form, "BtnBackToStart");
    form->View.CommPortBox.setText("3");
    pressButton(*form, "Btn2Upload");
    tick(3);
    EXPECT_EQ(line.device, "/dev/fake3");
    EXPECT_EQ(form->View.Label12.caption(), "Port is open on Com 3 at 38400 baud");
}

TEST_F(PortStepsTest, DevicePathIsUsedAsTyped)
{
    const std::string typed = platform::typedPortName();
    // A device path typed in the box is passed to the line unchanged and quoted whole after "Com "
    // in the status line.
    start(typed);
    tick(3);
    EXPECT_EQ(line.device, typed);
    EXPECT_EQ(form->View.Label12.caption(), "Port is open on Com " + typed + " at 38400 baud");
}

TEST_F(PortStepsTest, StepChangeRunsNoFurtherStepInTheSameTick)
{
    start();
    // The first tick moves step 5 to 6 but does not run step 6 in the same tick, so no open tick
    // has been counted yet.
    tick();
    EXPECT_EQ(form->job().SeqState, 6);
    EXPECT_EQ(form->port().PortOpenTicks, 0);
}

TEST_F(PortStepsTest, CaptureLogsStepNumbersOncePerStep)
{
    form->FormActivate();
    // The capture button is pressed once to start the log and again at the end to stop it.
    pressButton(*form, "BtnCaptureFile");
    pressButton(*form, "Btn2Upload");
    // Five ticks enter steps 5, 6, 10 and 0, and the fifth idles at 0. Only entries are logged,
    // each with a "[pn]" marker and a stamp the test expects to read 10:00:00.
    tick(5);
    pressButton(*form, "BtnCaptureFile");
    EXPECT_EQ(home.read("Capture.txt"),
              "[start]\r\n10:00:00[pn]5\r\n10:00:00[pn]6\r\n10:00:00[pn]10\r\n10:00:00[pn]0\r\n");
}

TEST_F(PortStepsTest, FactoryPortFailureIsInTheHistory)
{
    line.openResult = serial::IE_HARDWARE;
    form->FormActivate();
    JobControlsTestAccess::openPortForFactory(*form, 19200);
    // Twenty-two ticks cover step 5, the twenty ticks of waiting and the report.
    tick(22);
    EXPECT_EQ(form->View.FUpHist.lines().back(), "Com Port failed to open");
    EXPECT_EQ(form->job().SeqState, 0);
}

TEST_F(PortStepsTest, TypedDevicePathIsSavedAndRestored)
{
    const std::string typed = platform::typedPortName();
    start(typed);
    tick(3);
    ASSERT_TRUE(form->View.BtnChooseFile.showing());
    EXPECT_EQ(line.device, typed);
    // A new form made after the successful open reads back the saved settings, so the typed path
    // has to come back whole in the port box.
    makeForm();
    form->FormActivate();
    EXPECT_EQ(form->View.CommPortBox.text(), typed);
}

// One failure case: whether it runs through the upload button or the factory opening, the system's
// reason, the group named in a refused permission, and the message the job's end must carry.
struct OpenFailureCase {
    const char* name;
    bool mainUpload;
    std::string reason;
    std::string group;
    std::string message;
};

// Prints only the case name, so failing instances are labelled by it.
void PrintTo(const OpenFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class PortOpenFailure : public CoreFixture, public ::testing::WithParamInterface<OpenFailureCase> {};

// The screen keeps its own texts; the job's end tells the system's reason
// and, for a refused permission, the way to get it.
TEST_P(PortOpenFailure, EndOfTheJobTellsWhyAndHowToFixIt)
{
    const OpenFailureCase& c = GetParam();
    // An empty group stands for a plain hardware failure. A group stands for a refused open whose
    // message adds advice about that group.
    line.openResult = c.group.empty() ? serial::IE_HARDWARE : serial::IE_OPEN;
    line.lostReason = c.reason;
    line.deniedGroup = c.group;
    RecordingObserver observer;
    form->setJobObserver(&observer);
    form->FormActivate();
    if (c.mainUpload) {
        form->View.CommPortBox.setText("1");
        pressButton(*form, "Btn2Upload");
    } else {
        JobControlsTestAccess::openPortForFactory(*form, 19200);
    }
    // The same 1 + 20 + 1 ticks as above bring either path to its end.
    tick(22);
    ASSERT_EQ(observer.results.size(), 1u);
    EXPECT_EQ(observer.results[0].kind, JobEnd::PortError);
    EXPECT_EQ(observer.results[0].message, c.message);
    // A refused permission is also told on the screen, with the way to get it.
    const std::string advice = c.group.empty() ? "" : c.message;
    if (c.mainUpload) {
        EXPECT_EQ(form->View.Label12.caption(), "Port did not open on Com 1 at 38400 baud");
        EXPECT_EQ(form->View.Label8.caption(), advice);
    } else {
        EXPECT_EQ(form->View.FUpHist.lines().back(), c.group.empty() ? "Com Port failed to open" : advice);
    }
    EXPECT_TRUE(ui.errors.empty());
    form->setJobObserver(nullptr);
}

// The advice added after the reason when the refused group is dialout.
const std::string dialoutHint = ": add yourself to the dialout group (sudo usermod -aG dialout $USER) and log in again";

INSTANTIATE_TEST_SUITE_P(
    Cases, PortOpenFailure,
    ::testing::Values(
        OpenFailureCase{"UploadWithoutReason", true, "", "", "Port did not open on Com 1 at 38400 baud"},
        OpenFailureCase{"UploadNoDevice", true, "No such file or directory", "",
                        "Port did not open on Com 1 at 38400 baud: No such file or directory"},
        OpenFailureCase{"UploadPermissionDenied", true, "Permission denied", "dialout",
                        "Port did not open on Com 1 at 38400 baud: Permission denied" + dialoutHint},
        OpenFailureCase{"UploadOtherGroup", true, "Permission denied", "uucp",
                        "Port did not open on Com 1 at 38400 baud: Permission denied: add yourself to the uucp "
                        "group (sudo usermod -aG uucp $USER) and log in again"},
        OpenFailureCase{"FactoryPermissionDenied", false, "Permission denied", "dialout",
                        "Com Port failed to open: Permission denied" + dialoutHint},
        OpenFailureCase{"FactoryLockedByAnotherProgram", false, "Permission error while locking the device", "",
                        "Com Port failed to open: Permission error while locking the device"}),
    CaseName());

} // namespace
