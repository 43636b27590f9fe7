/*
 * Tests the window's helper services one at a time without a main window: the caption for a port
 * entry, turning core text into QString, the application name, the help window's topics, size and
 * Escape, and WindowUi's file dialog, error box, help and close. Modal dialogs are answered by
 * zero-delay timers that fire inside the dialog's own event loop.
 */
#include "app/gui/AppIdentity.h"
#include "app/gui/ControlStyle.h"
#include "app/gui/HelpWindow.h"
#include "app/gui/PortCaption.h"
#include "app/gui/WindowUi.h"
#include "app/gui/FileDialog.h"

#include "GuiTestSupport.h"

#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(PortCaption, NamesTheDeviceOfThePortText)
{
    // Only Com 1 and Com 3 have devices here: Com 3 through the mapped entry, Com 1 through the
    // listed device.
    serial::PortMap ports("/nonexistent/", {{"FLASHUPLOAD_COM3", "/dev/ttyFake3"}}, {"/dev/ttyFakeUSB0"});
    struct Case {
        const char* portText;
        const char* starts;
    };
    // Com 5 has no device; a path stands for itself; an empty text and 12, outside 1 to 9, get the
    // advice instead.
    const Case cases[] = {
        {"1", "Device: /dev/ttyFakeUSB0"},
        {"3", "Device: /dev/ttyFake3"},
        {"5", "Device: none found for Com 5"},
        {"/dev/serial/by-id/x", "Device: /dev/serial/by-id/x"},
        {"", "Choose a port number from 1 to 9 or type a device path"},
        {"12", "Choose a port number from 1 to 9 or type a device path"},
    };
    // Only the start is checked; the failure message prints the whole caption.
    for (const Case& c : cases)
        EXPECT_TRUE(portDeviceText(c.portText, ports).startsWith(c.starts))
            << c.portText << ": " << portDeviceText(c.portText, ports).toStdString();
}

TEST(CoreText, Utf8WhereValidSingleBytesElsewhere)
{
    EXPECT_EQ(fromCoreText("/home/j\xC3\xBCrgen/fw.tuf"), QString::fromUtf8("/home/j\xC3\xBCrgen/fw.tuf"));
    // 0xA5 alone is not valid UTF-8, so it becomes the character with that value, U+00A5.
    EXPECT_EQ(fromCoreText("reply \xA5"), "reply " + QString(QChar(0xA5)));
    // Colour::Default maps to an invalid QColor: no colour set.
    EXPECT_FALSE(colourOf(Colour::Default).isValid());
}

TEST(AppIdentity, TitlesCarryNoAddedName)
{
    testApplication();
    // Saved so the application name is put back for later tests.
    const QString before = QApplication::applicationName();
    setApplicationIdentity();
    EXPECT_EQ(QApplication::applicationName(), "Tarnell Flash Device Upload");
    // Without a display name of its own, Qt's display name follows the
    // application name; a set one would be appended to every window title.
    QApplication::setApplicationName("probe");
    EXPECT_EQ(QApplication::applicationDisplayName(), "probe");
    QApplication::setApplicationName(before);
}

TEST(Help, HasASectionForEveryTopic)
{
    testApplication();
    QFile file(":/help/flashupload.html");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    // Every topic the screens open needs an anchor named topicN in the help page.
    for (int topic : {1, 3, 4, 5, 9})
        EXPECT_TRUE(html.contains(QString("name=\"topic%1\"").arg(topic))) << topic;

    HelpWindow help;
    help.showTopic(4);
    EXPECT_EQ(help.browser()->source().fragment(), "topic4");
    EXPECT_TRUE(help.browser()->toPlainText().contains("THE UNIT MUST BE OFF"));
    // Topic 2, not among those, opens the page with no fragment.
    help.showTopic(2);
    EXPECT_FALSE(help.browser()->source().hasFragment());
}

TEST(Help, FitsTheScreenItOpensOnAndEscapeClosesIt)
{
    testApplication();
    // The room a desktop leaves a window, in the window's own pixels.
    struct Room {
        const char* name;
        QSize room;
    };
    // The second room is 1366x768 divided by 1.25: 1092.8 rounds to 1093 and 614.4 to 614, less
    // 51.
    const Room rooms[] = {
        {"1024x600", {1024, 600 - 64}},
        {"1366x768 at 125%", {1093, 614 - 51}},
        {"1366x768", {1366, 768 - 64}},
    };
    for (const Room& r : rooms) {
        SCOPED_TRACE(r.name);
        const QSize size = HelpWindow::sizeFor(r.room);
        // At least 20 pixels spare across and 40 down, and never under 400 tall, in each of these
        // rooms.
        EXPECT_LE(size.width(), r.room.width() - 20);
        EXPECT_LE(size.height(), r.room.height() - 40);
        EXPECT_GE(size.height(), 400) << "room for some text still";
    }
    // A large room gets the full 760x680.
    EXPECT_EQ(HelpWindow::sizeFor({1920, 1080}), QSize(760, 680));

    QWidget owner;
    owner.show();
    HelpWindow help(&owner);
    help.showTopic(1);
    // Opened over a shown owner, the help lies wholly inside the available area of the owner's
    // screen.
    EXPECT_TRUE(owner.screen()->availableGeometry().contains(help.geometry()));
    ASSERT_TRUE(help.isVisible());
    QTest::keyClick(help.browser(), Qt::Key_Escape);
    EXPECT_FALSE(help.isVisible());
}

class WindowUiTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    WindowUi ui;

    void SetUp() override
    {
        testApplication();
        ASSERT_TRUE(temp.isValid());
    }
};

TEST_F(WindowUiTest, ChooseFileRunsTheDialogWithTheFileTypes)
{
    const std::string dir = temp.path().toStdString();
    writeFile(dir + "/fw.bin", "x");
    TForm2 dialog(firmware::DataDirFile(dir + "/config", dir), nullptr, [](const QString&) {});
    // Before a dialog is given, chooseFile returns no file.
    EXPECT_EQ(ui.chooseFile("Any|*.tuf|"), std::nullopt);
    ui.setFileDialog(&dialog);

    // Answered from inside the dialog's own event loop.
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.findChild<QLineEdit*>("FileNameBox")->setText("fw.bin");
        dialog.findChild<QPushButton*>("BtnOK")->click();
    });
    // The name as chosen, and the folder it lies in.
    const std::optional<ChosenFile> chosen = ui.chooseFile("Binary (.bin)|*.bin|Tarnell Upload (.tuf)|*.tuf|");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, "fw.bin");
    EXPECT_EQ(chosen->folder, dir);
    // The dialog's mask becomes the first filter's pattern.
    EXPECT_EQ(dialog.mask(), "*.bin");

    // A typed path stands by itself.
    QTimer::singleShot(0, &dialog, [&dialog, dir] {
        dialog.findChild<QLineEdit*>("FileNameBox")->setText(QString::fromStdString(dir + "/fw.bin"));
        dialog.findChild<QPushButton*>("BtnOK")->click();
    });
    const std::optional<ChosenFile> typed = ui.chooseFile("Binary (.bin)|*.bin|");
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->name, dir + "/fw.bin");
    // A full path comes back whole as the name, with an empty folder.
    EXPECT_EQ(typed->folder, "");

    // Cancel gives no file.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.findChild<QPushButton*>("BtnCancel")->click(); });
    EXPECT_EQ(ui.chooseFile("Binary (.bin)|*.bin|"), std::nullopt);
}

TEST_F(WindowUiTest, ErrorsShowInAMessageBoxWithOk)
{
    QString shown;
    // If no modal box is up when the timer fires, shown stays empty and the check below fails.
    QTimer::singleShot(0, [&shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    ui.showError("Cannot open upload file x.tuf: No such file or directory");
    EXPECT_EQ(shown, "Cannot open upload file x.tuf: No such file or directory");
}

TEST_F(WindowUiTest, HelpOpensAtTheTopicAndCloseClosesTheWindow)
{
    QWidget window;
    window.show();
    ui.setWindow(&window);
    // showHelp(9) opens and shows the help window at the anchor topic9.
    ui.showHelp(9);
    ASSERT_NE(ui.helpWindow(), nullptr);
    EXPECT_EQ(ui.helpWindow()->browser()->source().fragment(), "topic9");
    EXPECT_TRUE(ui.helpWindow()->isVisible());

    // closeMainWindow closes the window given by setWindow.
    ui.closeMainWindow();
    EXPECT_FALSE(window.isVisible());
}

} // namespace
