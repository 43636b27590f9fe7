/*
 * Checks that MainWindow shows the core's ViewModel in Qt widgets and passes widget events back to
 * the core. WindowFixture supplies core, ui, shared, clock and home. makeWindow builds the window
 * over a test device with a function that describes each port, and SetUp shows the window at a
 * fixed size. Tests either click real widgets and inspect the core's job, or change controls in
 * core->View and check the widget of the same object name. tickUntilIdle runs the core's timer so
 * that multi-step sequences can finish.
 */
#include "app/gui/ButtonRequests.h"
#include "tests/gui/WindowFixture.h"
#include "app/gui/MainWindow.h"

#include "app/gui/ControlStyle.h"

#include "GuiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

class MainWindowTest : public WindowFixture {
protected:
    void SetUp() override
    {
        // The lambda gives the text that PortDeviceLabel shows for a port, checked in the combo
        // box test.
        makeWindow(testDevice, [](const std::string& port) { return "device of " + QString::fromStdString(port); });
        // A 1366x768 screen: room for the heading above the screen.
        window->resize(1366, 704);
        window->show();
    }

    template <class W = QWidget> W* widget(const char* name)
    {
        W* w = window->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString text(const char* name)
    {
        // QLabel and QPushButton are tried in turn. Any other widget, or a missing one, yields an
        // empty string, so a wrong name fails the comparison.
        if (auto* label = qobject_cast<QLabel*>(widget(name)))
            return label->text();
        if (auto* button = qobject_cast<QPushButton*>(widget(name)))
            return button->text();
        return {};
    }
    // isVisible is true only when every ancestor is shown as well, which is why SetUp shows the
    // window.
    bool showing(const char* name) { return widget(name)->isVisible(); }
    QColor textColour(const char* name) { return widget(name)->palette().color(QPalette::WindowText); }
    void tickUntilIdle()
    {
        // Stops once SeqState is back at 0, or after 50 ticks so that a sequence that never ends
        // cannot hang the test; callers then check whatever state was reached.
        for (int tick = 0; tick < 50 && core->job().SeqState != 0; ++tick)
            core->Timer1Timer();
    }
};

TEST_F(MainWindowTest, EveryControlHasAWidgetOfItsName)
{
    // Every control in the model must map to a widget of the same object name. Image1 is checked
    // separately because it has no model control.
    for (const Control* control : core->View.controls()) {
        QWidget* w = window->widgetFor(control->name());
        ASSERT_NE(w, nullptr) << control->name();
        EXPECT_EQ(w->objectName().toStdString(), control->name());
    }
    EXPECT_NE(window->findChild<QWidget*>("Image1"), nullptr);
}

TEST_F(MainWindowTest, OpeningScreenShowsItsTexts)
{
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"Label5", "Flash Upload"},
        {"Label6", "Utility to Upload unit Firmware into Flash memory, via a serial port"},
        {"Label13", "Attach the Unit Remote Control Port to the Computer Serial Port"},
        {"Label20", "See RANA / RANX instruction manual for cable details"},
        {"Label17", "No other data cables should be attached"},
        {"Label3", "Select Com Port:"},
        {"Label7", "Select type of Upload:"},
        {"Label9", "Baud Rate:"},
        {"Label22", "Leave at 38400 baud, unless instructed by Tarnell"},
        {"Btn2Upload", "&Software Upload"},
        {"Label21", "DO NOT CARRY OUT THIS PROCEDURE UNLESS SPECIFICALLY INSTRUCTED BY TARNELL"},
        {"BtnBoot", "Factory Bootstrap Upload"},
        {"BtnCaptureFile", "&Enable Capture File"},
        {"Label11", "Disabled"},
        {"BtnClose", "&Close"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(c.name), c.text) << c.name;
        EXPECT_TRUE(showing(c.name)) << c.name;
    }
    EXPECT_EQ(window->windowTitle(), "FIRMWARE UPLOAD UTILITY FOR TARNELL FLASH-UPLOAD DEVICES - RANA or RANX");
    EXPECT_EQ(widget<QComboBox>("CommPortBox")->currentText(), "1");
    EXPECT_EQ(widget<QComboBox>("BaudRateBox")->currentText(), "38400");
    // The upload panels and the run buttons stay hidden on the opening screen.
    for (const char* hidden : {"MainBox", "FactoryBox", "BtnRepeatUpload", "BtnBackToStart"})
        EXPECT_FALSE(showing(hidden)) << hidden;
}

TEST_F(MainWindowTest, StartUpColoursAndSizesShow)
{
    struct Case {
        const char* name;
        Colour colour;
        int points;
    };
    const Case cases[] = {
        {"Label6", Colour::Default, 13}, {"Label7", Colour::Red, 12},   {"Label13", Colour::Blue, 11},
        {"Label22", Colour::Red, 11},    {"Label3", Colour::Blue, 10},  {"Label11", Colour::Blue, 10},
        {"Label21", Colour::Red, 10},    {"Label20", Colour::Blue, 10},
    };
    // A fresh QLabel gives the style's default text colour, which Colour::Default must restore.
    const QColor styleText = QLabel().palette().color(QPalette::WindowText);
    for (const Case& c : cases) {
        QColor expected = c.colour == Colour::Default ? styleText : colourOf(c.colour);
        EXPECT_EQ(textColour(c.name), expected) << c.name;
        EXPECT_EQ(widget(c.name)->font().pointSize(), c.points) << c.name;
    }
    EXPECT_TRUE(widget("Label5")->font().bold());
    EXPECT_TRUE(widget("Label5")->font().italic());
}

TEST_F(MainWindowTest, SoftwareUploadClickReachesTheCore)
{
    widget<QPushButton>("Btn2Upload")->click();
    // The click moves the job to state 5 and switches panels at once; the port opens only on later
    // ticks.
    EXPECT_EQ(core->job().SeqState, 5);
    EXPECT_TRUE(showing("MainBox"));
    EXPECT_FALSE(showing("OpeningBox"));
    EXPECT_FALSE(showing("RunBox"));
    EXPECT_EQ(widget<QGroupBox>("MainBox")->title(), "Main Software Upload");
    EXPECT_EQ(text("Label12"), "Opening Com Port...");

    tickUntilIdle();
    EXPECT_EQ(text("Label12"), "Port is open on Com 1 at 38400 baud");
    EXPECT_TRUE(showing("BtnChooseFile"));
    // shared.device records which device the memory backend opened for Com 1.
    EXPECT_EQ(shared.device, "/dev/test1");
}

TEST_F(MainWindowTest, RefusedBaudRateStartsNoUpload)
{
    // A baud rate that is not a number is refused: the job stays idle, the opening panel stays up,
    // and exactly one error reaches ui.
    widget<QComboBox>("BaudRateBox")->lineEdit()->setText("fast");
    widget<QPushButton>("Btn2Upload")->click();
    EXPECT_EQ(core->job().SeqState, 0);
    EXPECT_TRUE(showing("OpeningBox"));
    ASSERT_EQ(ui.errors.size(), 1u);
}

TEST_F(MainWindowTest, ButtonsReachTheirHandlers)
{
    widget<QPushButton>("BtnHelp")->click();
    widget<QPushButton>("Btn2Upload")->click();
    widget<QPushButton>("BtnHelp")->click();
    // Help reports topic 1 on the opening screen and topic 3 once the upload panel is up.
    EXPECT_EQ(ui.helpTopics, std::vector<int>({1, 3}));

    tickUntilIdle();
    widget<QPushButton>("BtnChooseFile")->click();
    EXPECT_EQ(ui.filters.size(), 1u);

    // BtnBackToStart is hidden at this point, so it is shown through the model before it is
    // clicked.
    core->View.BtnBackToStart.show();
    widget<QPushButton>("BtnBackToStart")->click();
    EXPECT_TRUE(showing("OpeningBox"));
    EXPECT_FALSE(showing("MainBox"));

    widget<QPushButton>("BtnClose")->click();
    EXPECT_EQ(ui.closeRequests, 1);
}

TEST_F(MainWindowTest, CaptureButtonSwitchesCaptureAndClosingTheWindowEndsIt)
{
    widget<QPushButton>("BtnCaptureFile")->click();
    EXPECT_TRUE(core->CaptureEnabled());
    EXPECT_EQ(text("BtnCaptureFile"), "&Disable Capture File");
    EXPECT_EQ(text("Label11"), "Enabled");

    // Closing the window ends capture, and Capture.txt is left in home.
    window->close();
    EXPECT_FALSE(core->CaptureEnabled());
    EXPECT_TRUE(QFile::exists(home.filePath("Capture.txt")));
}

TEST_F(MainWindowTest, ModelChangesShowInTheWidgets)
{
    ViewModel& view = core->View;
    // The caption reaches the label unchanged, markup characters included.
    view.Label14.setCaption("Checking <file> & more");
    EXPECT_EQ(text("Label14"), "Checking <file> & more");

    view.Label14.setColour(Colour::Green);
    EXPECT_EQ(textColour("Label14"), colourOf(Colour::Green));
    view.Label14.setColour(Colour::Default);
    EXPECT_EQ(textColour("Label14"), QLabel().palette().color(QPalette::WindowText));

    view.BtnStartRun.setColour(Colour::Red);
    EXPECT_EQ(widget("BtnStartRun")->palette().color(QPalette::ButtonText), colourOf(Colour::Red));

    view.Label16.setFontSize(12);
    EXPECT_EQ(widget("Label16")->font().pointSize(), 12);
    // A font size of 0 returns the label to its default of 10 points.
    view.Label16.setFontSize(0);
    EXPECT_EQ(widget("Label16")->font().pointSize(), 10);

    view.BtnRepeatUpload.show();
    EXPECT_TRUE(showing("BtnRepeatUpload"));
    view.BtnRepeatUpload.hide();
    EXPECT_FALSE(showing("BtnRepeatUpload"));

    view.OpeningBox.hide();
    view.FactoryBox.show();
    EXPECT_TRUE(showing("FUpHist"));
    EXPECT_EQ(widget<QGroupBox>("FactoryBox")->title(), "Factory Bootstrap Upload");

    view.Window.setCaption("Other caption");
    EXPECT_EQ(window->windowTitle(), "Other caption");
}

TEST_F(MainWindowTest, LostPortShowsOnTheUploadScreenWithAWayOut)
{
    // The content is enough for the core to accept the file and offer BtnStartRun, which the
    // assertion after choosing it checks.
    writeFile(home.path().toStdString() + "/fw.TUF",
              std::string("000000") + std::string(128, '\x01') + '\xA0' + "0080");
    // pressButton goes through the core rather than through the widgets; ui.nextFile is the name
    // that the file chooser returns.
    pressButton(*core, "Btn2Upload");
    tickUntilIdle();
    ui.nextFile = home.path().toStdString() + "/fw.TUF";
    pressButton(*core, "BtnChooseFile");
    tickUntilIdle();
    ASSERT_TRUE(showing("BtnStartRun")) << text("Label12").toStdString();
    pressButton(*core, "BtnStartRun");
    core->Timer1Timer();
    // One tick after Start Run the job must be in state 45, the state from which this test loses
    // the port.
    ASSERT_EQ(core->job().SeqState, 45);

    // Marking the backend's port closed with a reason makes the next tick treat it as lost. The
    // message joins the device and the reason, the job ends, and Back to Start and Close are
    // offered.
    shared.opened = false;
    shared.lostReason = "No such device";
    core->Timer1Timer();
    const std::string message = "Port /dev/test1 was lost: No such device";
    EXPECT_EQ(core->job().SeqState, 0);
    EXPECT_EQ(ui.errors, std::vector<std::string>{message});
    EXPECT_EQ(text("Label2").toStdString(), message);
    EXPECT_TRUE(showing("BtnBackToStart"));
    EXPECT_TRUE(showing("BtnClose"));
    EXPECT_FALSE(showing("BtnStartRun"));
}

TEST_F(MainWindowTest, FastTransferBoxIsOffUntilTickedAndIsRemembered)
{
    widget<QPushButton>("Btn2Upload")->click();
    tickUntilIdle();
    auto* box = widget<QCheckBox>("ChkFastTransfer");
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), "Fast transfer");
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(core->job().FastTransfer);

    box->click();
    EXPECT_TRUE(core->job().FastTransfer);
    // The choice is written at once as one key=value line in transfer.txt under home.
    const std::string settings = home.path().toStdString() + "/transfer.txt";
    EXPECT_EQ(readFile(settings), "fast-transfer=on\n");

    // The next start of the program finds it ticked.
    window.reset();
    // Rebuilding the core and the window over the same home acts as a new start of the program, so
    // the saved setting must be read back.
    core = std::make_unique<JobControls>(ui, clock, std::make_unique<serial::MemoryBackend>(shared),
                                    home.path().toStdString() + "/",
                                    [](int port) { return "/dev/test" + std::to_string(port); });
    window = std::make_unique<MainWindow>(
        *core, clock, [](const std::string&) { return QString(); }, false);
    window->show();
    EXPECT_TRUE(widget<QCheckBox>("ChkFastTransfer")->isChecked());
    EXPECT_TRUE(core->job().FastTransfer);
}

TEST_F(MainWindowTest, HistoryMemoFollowsTheModel)
{
    MemoControl& history = core->View.FUpHist;
    auto* memo = widget<QPlainTextEdit>("FUpHist");
    EXPECT_TRUE(memo->isReadOnly());

    history.setText("Opening Com Port 1...");
    EXPECT_EQ(memo->toPlainText(), "Opening Com Port 1...");
    history.appendLine("Sending Lines...");
    history.replaceLastLine("Sending line 1...");
    history.replaceLastLine("Sending line 2...");
    history.appendLine("");
    history.appendLine("Done");
    EXPECT_EQ(memo->toPlainText(), "Opening Com Port 1...\nSending line 2...\n\nDone");

    history.setText("Opening Com Port 2...");
    EXPECT_EQ(memo->toPlainText(), "Opening Com Port 2...");

    history.setText("");
    // After setText("") the memo holds one empty line, so the appended line follows a newline.
    // Byte 0xA5 shows as the character U+00A5, meaning bytes are taken as Latin-1.
    history.appendLine(std::string("Got C161 response: ") + char(0xA5));
    EXPECT_EQ(memo->toPlainText(), "\nGot C161 response: " + QString(QChar(0xA5)));
}

TEST_F(MainWindowTest, GaugeShowsThePercentageOfItsMaximum)
{
    GaugeControl& gauge = core->View.Gauge;
    auto* bar = widget<QProgressBar>("Gauge");
    // 50 of a maximum of 200 is 25 percent, shown both as the bar value and as '25%'.
    gauge.setMaxValue(200);
    gauge.setProgress(50);
    EXPECT_EQ(bar->value(), 25);
    EXPECT_EQ(bar->text(), "25%");
    gauge.setProgress(200);
    EXPECT_EQ(bar->text(), "100%");
}

TEST_F(MainWindowTest, ComboBoxesAndModelKeepTheSameText)
{
    auto* port = widget<QComboBox>("CommPortBox");
    auto* device = widget<QLabel>("PortDeviceLabel");
    EXPECT_EQ(device->text(), "device of 1");

    // Typing in the editable combo box updates the model and the device label straight away.
    port->lineEdit()->setText("/dev/ttyUSB7");
    EXPECT_EQ(core->View.CommPortBox.text(), "/dev/ttyUSB7");
    EXPECT_EQ(device->text(), "device of /dev/ttyUSB7");

    // Index 2 holds "3", the third port in the list.
    port->setCurrentIndex(2);
    EXPECT_EQ(core->View.CommPortBox.text(), "3");

    core->View.CommPortBox.selectItem("5");
    EXPECT_EQ(port->currentText(), "5");
    EXPECT_EQ(device->text(), "device of 5");

    core->View.BaudRateBox.selectItem("57600");
    EXPECT_EQ(widget<QComboBox>("BaudRateBox")->currentText(), "57600");
    EXPECT_EQ(widget<QComboBox>("BaudRateBox")->count(), 2);
}

} // namespace
