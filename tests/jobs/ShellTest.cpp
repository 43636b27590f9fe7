/*
 * Tests the form as a whole. They cover the start-up screen and state, reading and writing the
 * port settings in commsUP.txt, the input checks made when the upload button is pressed, help
 * topics following the screen, and going back to the start. They also check the step table that
 * the timer ticks walk through. Each test drives the form only through activation, button presses,
 * timer ticks and the fixture's line, home folder and recorded errors. They then read the view,
 * the job's state and the files back.
 */
#include "app/gui/ButtonRequests.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/CaseName.h"
#include "tests/support/Platform.h"

#include <algorithm>
#include <functional>

namespace {

class ShellTest : public CoreFixture {};

TEST_F(ShellTest, StartUpSetsTheScreenAndState)
{
    form->FormActivate();
    // Activating a second time must leave the same start state as activating once.
    form->FormActivate();
    const ViewModel& v = form->View;
    EXPECT_EQ(v.Window.caption(), "FIRMWARE UPLOAD UTILITY FOR TARNELL FLASH-UPLOAD DEVICES - RANA or RANX");
    EXPECT_EQ(v.Label12.colour(), Colour::Blue);
    EXPECT_EQ(v.Label7.colour(), Colour::Red);
    EXPECT_EQ(v.Label22.colour(), Colour::Red);
    EXPECT_EQ(v.Label6.fontSize(), 13);
    EXPECT_EQ(v.Label13.fontSize(), 11);
    EXPECT_TRUE(v.OpeningBox.showing());
    EXPECT_FALSE(v.MainBox.visible());
    EXPECT_FALSE(v.FactoryBox.visible());
    // The program folder is the fixture's home, and the start screen uses help topic 1 and step 0
    // with the timer running.
    EXPECT_EQ(form->job().ProgramDir, home.path());
    EXPECT_EQ(form->job().HelpContextNo, 1);
    EXPECT_EQ(form->job().SeqState, 0);
    EXPECT_FALSE(form->job().ConversionImageSelected);
    EXPECT_TRUE(form->Timer1Enabled());
}

struct SettingsCase {
    const char* name;
    // The settings file's text, or nothing when no file is written.
    std::optional<std::string> file; // nothing: no file
    // The port and rate the boxes should show after loading.
    std::string port;
    std::string baud;
    bool directory = false; // a directory stands at the file's name
};

void PrintTo(const SettingsCase& c, std::ostream* os)
{
    *os << c.name;
}

// The settings file's line for a port typed as the system names it.
std::string savedPort(const std::string& port)
{
    return port + ",38400\r\n";
}

class PortSettingsLoad : public CoreFixture, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(PortSettingsLoad, SelectsPortAndRate)
{
    const SettingsCase& c = GetParam();
    if (c.file)
        home.write("commsUP.txt", *c.file);
    if (c.directory)
        std::filesystem::create_directory(home.file("commsUP.txt"));
    form->FormActivate();
    EXPECT_EQ(form->View.CommPortBox.text(), c.port);
    EXPECT_EQ(form->View.BaudRateBox.text(), c.baud);
    // The loaded port is kept as the saved text, which is what saving compares against.
    EXPECT_EQ(form->port().SavedPortText, c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PortSettingsLoad,
    ::testing::Values(SettingsCase{"noFile", std::nullopt, "1", "38400"},
                      SettingsCase{"portAndRate", std::string("3,57600\r\n"), "3", "38400"},
                      SettingsCase{"lastLineWins", std::string("2,38400\r\n7,38400\r\n"), "7", "38400"},
                      SettingsCase{"onlyFirstCharacter", std::string("12,38400\r\n"), "1", "38400"},
                      SettingsCase{"notAPort", std::string("x,38400\r\n"), "", "38400"},
                      SettingsCase{"emptyFile", std::string(""), "1", "38400"},
                      SettingsCase{"unreadableFile", std::nullopt, "1", "38400", true},
                      // A saved port comes back as it was typed.
                      SettingsCase{"savedNumber", std::string("3,38400\r\n"), "3", "38400"},
                      SettingsCase{"savedDevicePath", savedPort(platform::windows ? "COM7" : "/dev/ttyUSB7"),
                                   platform::windows ? "COM7" : "/dev/ttyUSB7", "38400"},
                      SettingsCase{
                          "savedPathById",
                          savedPort(platform::windows ? "\\\\.\\COM12" : "/dev/serial/by-id/usb-FTDI_X-if00-port0"),
                          platform::windows ? "\\\\.\\COM12" : "/dev/serial/by-id/usb-FTDI_X-if00-port0", "38400"}),
    CaseName());

TEST_F(ShellTest, SettingsWrittenOnlyForAnotherPortAndAgainEachTime)
{
    form->FormActivate();
    // With no file, the saved text is "1", so saving "1" writes nothing and saving "2" writes it.
    form->savePortSettings("1", "38400");
    EXPECT_FALSE(home.exists("commsUP.txt"));
    form->savePortSettings("2", "38400");
    EXPECT_EQ(home.read("commsUP.txt"), "2,38400\r\n");
    std::filesystem::remove(home.file("commsUP.txt"));
    // After "2" was saved, saving "2" again rewrites the removed file, so the skip applies only to
    // the port that was loaded.
    form->savePortSettings("2", "38400");
    EXPECT_EQ(home.read("commsUP.txt"), "2,38400\r\n");
}

TEST_F(ShellTest, SettingsWriteFailureIsShown)
{
    form->FormActivate();
    // A directory standing at the file's name makes the write fail, and the one error must name
    // the file.
    std::filesystem::create_directory(home.file("commsUP.txt"));
    form->savePortSettings("4", "38400");
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_NE(ui.errors[0].find("commsUP.txt"), std::string::npos);
}

TEST_F(ShellTest, SoftwareUploadPreparesTheUploadScreen)
{
    form->FormActivate();
    form->View.BaudRateBox.setText("57600");
    // The button reads the rate into the job, switches to the main box with help topic 3 and the
    // file filter, and sets step 5 for the first tick.
    pressButton(*form, "Btn2Upload");
    EXPECT_EQ(form->job().JobBaudRate, 57600);
    EXPECT_EQ(form->View.Label12.caption(), "Opening Com Port...");
    EXPECT_TRUE(form->View.MainBox.showing());
    EXPECT_EQ(form->View.MainBox.caption(), "Main Software Upload");
    EXPECT_FALSE(form->View.OpeningBox.visible());
    EXPECT_EQ(form->job().HelpContextNo, 3);
    EXPECT_EQ(form->job().FileDialogFilter,
              "Tarnell Upload (.tuf)|*.tuf|Binary (.bin)|*.bin|Intel HEX (.h86)|*.h86|Intel HEX (.mcs)|*.mcs|");
    EXPECT_EQ(form->job().SeqState, 5);
}

TEST_F(ShellTest, BadInputStopsSoftwareUploadWithAMessage)
{
    struct Case {
        std::string port, baud, named;
    };
    const std::string foreign = platform::otherSystemsPortName();
    // A word, an empty rate, 99999, "12", another system's port name and an empty port are each
    // refused. The message must quote the value, an empty rate as '' and an empty port as "".
    for (const Case& c : {Case{"1", "fast", "fast"}, Case{"1", "", "''"}, Case{"1", "99999", "99999"},
                          Case{"12", "38400", "12"}, Case{foreign, "38400", foreign}, Case{"", "38400", "\"\""}}) {
        SCOPED_TRACE("port '" + c.port + "', rate '" + c.baud + "'");
        // A fresh form for each case keeps one refusal's state from reaching the next.
        makeForm();
        ui.errors.clear();
        form->FormActivate();
        form->View.CommPortBox.setText(c.port);
        form->View.BaudRateBox.setText(c.baud);
        pressButton(*form, "Btn2Upload");
        ASSERT_EQ(ui.errors.size(), 1u) << c.port << " " << c.baud;
        EXPECT_NE(ui.errors[0].find(c.named), std::string::npos) << ui.errors[0];
        EXPECT_EQ(form->job().SeqState, 0);
        EXPECT_TRUE(form->View.OpeningBox.visible());
    }
}

TEST_F(ShellTest, HelpFollowsTheScreen)
{
    form->FormActivate();
    pressButton(*form, "BtnHelp");
    pressButton(*form, "Btn2Upload");
    pressButton(*form, "BtnHelp");
    pressButton(*form, "BtnBackToStart");
    pressButton(*form, "BtnHelp");
    // The opening screen gives topic 1, the upload screen 3, and going back gives 1 again.
    EXPECT_EQ(ui.helpTopics, (std::vector<int>{1, 3, 1}));
}

TEST_F(ShellTest, BackToStartShowsTheOpeningScreenAndKeepsThePortOpen)
{
    form->FormActivate();
    pressButton(*form, "Btn2Upload");
    tick(3);
    ASSERT_TRUE(form->Serial1.Active());
    // Junk received on the line fills the received text, which going back must clear.
    port->deliver("junk");
    form->View.BtnChooseFile.show();
    form->View.BtnBackToStart.show();
    pressButton(*form, "BtnBackToStart");
    EXPECT_TRUE(form->View.OpeningBox.visible());
    EXPECT_FALSE(form->View.MainBox.visible());
    EXPECT_FALSE(form->View.BtnChooseFile.visible());
    EXPECT_FALSE(form->View.BtnBackToStart.visible());
    EXPECT_EQ(form->exchange().RxText, "");
    EXPECT_EQ(form->job().SeqState, 0);
    EXPECT_TRUE(form->Serial1.Active());
}

TEST_F(ShellTest, IdleTickSendsNothing)
{
    form->FormActivate();
    form->Serial1.setActive(true);
    // At step 0 ten ticks write nothing, even with the port active.
    tick(10);
    EXPECT_TRUE(line.written.empty());
    EXPECT_EQ(form->job().SeqState, 0);
}

} // namespace

namespace {

TEST_F(ShellTest, StepTheTableDoesNotKnowEndsTheJob)
{
    RecordingObserver jobs;
    form->setJobObserver(&jobs);
    form->FormActivate();
    // Step 7 is not in the table, so the tick ends the job with a program error, names the step in
    // an error box and returns to step 0.
    JobControlsTestAccess::setStep(*form, 7);
    tick();
    EXPECT_EQ(form->job().SeqState, 0);
    ASSERT_EQ(jobs.results.size(), 1u);
    EXPECT_EQ(jobs.results[0].kind, JobEnd::ProgramError);
    EXPECT_EQ(ui.errors, std::vector<std::string>{"Step 7 is not a step of this program"});
    form->setJobObserver(nullptr);
}

TEST_F(ShellTest, EveryStepHasANumberOnceAndAName)
{
    // The table is searched by halves.
    std::vector<int16_t> numbers = JobControlsTestAccess::stepNumbers(*form);
    ASSERT_FALSE(numbers.empty());
    // Looking for any neighbour pair that is not rising proves the numbers are strictly rising,
    // and so free of duplicates.
    EXPECT_TRUE(std::adjacent_find(numbers.begin(), numbers.end(), std::greater_equal<int16_t>()) == numbers.end());
    for (int16_t number : numbers) {
        const StepSequencer::Step* step = JobControlsTestAccess::sequencer(*form).find(number);
        ASSERT_NE(step, nullptr) << number;
        EXPECT_NE(std::string(step->name), "") << number;
    }
}

TEST(StepSequencer, StepsGoInOrderAndANumberOnlyOnce)
{
    StepSequencer sequencer;
    std::vector<int> ran;
    // Each step gives a number, a name, an action and whether it talks to the unit. The numbers
    // come back sorted whatever order they were added in.
    sequencer.add({{9, "nine", [&] { ran.push_back(9); }, false}, {2, "two", [&] { ran.push_back(2); }, true}});
    EXPECT_EQ(sequencer.numbers(), (std::vector<int16_t>{2, 9}));
    // Adding a number already present throws.
    EXPECT_THROW(sequencer.add({{9, "again", [] {}, false}}), std::logic_error);
    // Going to a step only makes it current. Its action runs only through run(), so 9's action
    // never runs.
    sequencer.go(2);
    EXPECT_TRUE(sequencer.talkingToUnit());
    sequencer.find(sequencer.current())->run();
    sequencer.go(9);
    EXPECT_FALSE(sequencer.talkingToUnit());
    EXPECT_EQ(ran, (std::vector<int>{2}));
    // A number with no step gives a null pointer.
    EXPECT_EQ(sequencer.find(5), nullptr);
}

} // namespace
