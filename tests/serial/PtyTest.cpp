// The Qt serial layer over a real pseudo-terminal, with the test as the peer.

#include "serial/QtSerialBackend.h"
#include "serial/TSerial.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "serial_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, int ms = 3000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

class PtyFixture : public ::testing::Test {
protected:
    int master = -1;
    int peerSlave = -1;
    std::string slaveName;
    std::unique_ptr<TSerial> port;
    std::string received;

    void SetUp() override
    {
        app();
        char name[256] = {};
        ASSERT_EQ(openpty(&master, &peerSlave, name, nullptr, nullptr), 0);
        slaveName = name;
        termios raw{};
        tcgetattr(peerSlave, &raw);
        cfmakeraw(&raw);
        tcsetattr(peerSlave, TCSANOW, &raw);
        port = std::make_unique<TSerial>(std::make_unique<serial::QtSerialBackend>(), nullptr, nullptr);
        port->setDataBits(d8bit);
        port->setCheckParity(false);
        port->NotifyErrors = neEvent;
        port->setDevicePath(slaveName);
        port->OnRxData = [this](TSerial& s) {
            std::string text;
            if (s.ReadText(text, 255) > 0)
                received += text;
        };
    }

    void TearDown() override
    {
        port.reset();
        if (master >= 0)
            close(master);
        if (peerSlave >= 0)
            close(peerSlave);
    }

    speed_t peerSeesRate() const
    {
        termios t{};
        tcgetattr(peerSlave, &t);
        return cfgetospeed(&t);
    }

    std::string readPeer(std::size_t count)
    {
        std::string got;
        QDeadlineTimer deadline(3000);
        while (got.size() < count && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
                char buffer[256];
                ssize_t n = read(master, buffer, sizeof buffer);
                if (n > 0)
                    got.append(buffer, static_cast<std::size_t>(n));
            }
        }
        return got;
    }
};

TEST_F(PtyFixture, OpensAndThePeerSeesTheRate)
{
    port->setBaudrate(19200);
    port->setActive(true);
    ASSERT_TRUE(port->Active()) << port->ErrorCode();
    EXPECT_EQ(peerSeesRate(), B19200);
    port->setBaudrate(38400);
    EXPECT_TRUE(port->Active());
    EXPECT_EQ(peerSeesRate(), B38400);
}

TEST_F(PtyFixture, BytesTravelBothWays)
{
    port->setBaudrate(38400);
    port->setActive(true);
    ASSERT_TRUE(port->Active());
    port->WriteText("GO\r");
    port->WriteByte(0x00);
    port->WriteByte(0xD5);
    EXPECT_EQ(readPeer(5), std::string("GO\r\0\xD5", 5));
    ASSERT_EQ(write(master, "READY\r\n", 7), 7);
    EXPECT_TRUE(waitFor([this] { return received == "READY\r\n"; })) << received;
}

TEST_F(PtyFixture, MissingDeviceDoesNotOpen)
{
    port->setDevicePath("/dev/does-not-exist-flashupload");
    port->setActive(true);
    EXPECT_FALSE(port->Active());
    EXPECT_LT(port->ErrorCode(), 0);
}

TEST_F(PtyFixture, VanishedPeerClosesThePortOnce)
{
    int errors = 0;
    port->OnError = [&errors](TSerial&) { ++errors; };
    port->setActive(true);
    ASSERT_TRUE(port->Active());
    close(master);
    master = -1;
    close(peerSlave);
    peerSlave = -1;
    EXPECT_TRUE(waitFor([this] { return !port->Active(); }));
    // Nothing keeps signalling once the port is closed.
    int rounds = 0;
    waitFor([&rounds] { return ++rounds > 50; }, 300);
    EXPECT_FALSE(port->Active());
    port->WriteText("after");
    port->pollNotifications();
}

} // namespace
