// The line beside the port box follows devices as they come and go.

#include "tests/gui/WindowFixture.h"
#include "app/gui/MainWindow.h"
#include "app/gui/PortWatch.h"

#include "GuiTestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

class PortWatchTest : public WindowFixture {
protected:
    void SetUp() override
    {
        // Port 1 is the first ttyUSB device in the directory, as on a desktop.
        makeWindow([](int) { return std::string(); },
                   [this](const std::string& port) {
                       const QString device = port == "1" ? home.filePath("ttyUSB0") : QString::fromStdString(port);
                       return QFile::exists(device) ? "Device: " + device
                                                    : "Device: none for " + QString::fromStdString(port);
                   });
        window->watchPorts({home.path(), home.filePath("by-id")});
        window->show();
    }

    QString portLine() { return window->findChild<QLabel*>("PortDeviceLabel")->toolTip(); }

    // Runs the event loop until the watch reports; the system tells of a
    // change at once, the limit only ends a test that would hang.
    bool reported()
    {
        auto* watch = window->findChild<PortWatch*>();
        QEventLoop loop;
        bool seen = false;
        QObject::connect(watch, &PortWatch::changed, &loop, [&] {
            seen = true;
            loop.quit();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        return seen;
    }
    static void make(const QString& path) { QFile(path).open(QIODevice::WriteOnly); }
};

TEST_F(PortWatchTest, PortLineFollowsADeviceThatComesAndGoes)
{
    EXPECT_EQ(portLine(), "Device: none for 1");

    make(home.filePath("ttyUSB0"));
    ASSERT_TRUE(reported());
    EXPECT_EQ(portLine(), "Device: " + home.filePath("ttyUSB0"));

    ASSERT_TRUE(QFile::remove(home.filePath("ttyUSB0")));
    ASSERT_TRUE(reported());
    EXPECT_EQ(portLine(), "Device: none for 1");
}

TEST_F(PortWatchTest, ALinkDirectoryMadeLaterIsWatchedToo)
{
    const QString link = home.filePath("by-id/usb-Maker_Cable_1234-if00-port0");
    window->findChild<QComboBox*>("CommPortBox")->lineEdit()->setText(link);
    EXPECT_EQ(portLine(), "Device: none for " + link);

    ASSERT_TRUE(QDir(home.path()).mkdir("by-id"));
    ASSERT_TRUE(reported());
    make(link);
    ASSERT_TRUE(reported());
    EXPECT_EQ(portLine(), "Device: " + link);

    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(reported());
    EXPECT_EQ(portLine(), "Device: none for " + link);
}

} // namespace
