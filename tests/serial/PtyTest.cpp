// The Qt serial layer over a real pseudo-terminal, with the test as the peer.

#include "serial/LowLatency.h"
#include "serial/QtSerialBackend.h"
#include "serial/TSerial.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace {

QCoreApplication& app()
{
    // QCoreApplication keeps references to argc and argv, so they are static and live as long as
    // the single application object created on the first call.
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
        // Each round blocks for at most 20 ms waiting for events, so the deadline is checked
        // often.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

class PtyFixture : public ::testing::Test {
protected:
    int master = -1;
    // Kept open for raw mode and for reading back the rate the port set; only the vanishing-peer
    // test closes it early.
    int peerSlave = -1;
    std::string slaveName;
    std::unique_ptr<TSerial> port;
    std::string received;
    // Each request for low latency: the descriptor asked for and the
    // driver's answer.
    std::vector<std::pair<int, bool>> latencyRequests;

    void SetUp() override
    {
        app();
        char name[256] = {};
        ASSERT_EQ(openpty(&master, &peerSlave, name, nullptr, nullptr), 0);
        slaveName = name;
        // Raw mode stops the line discipline from translating or echoing bytes, so each side
        // receives exactly what the other sends.
        termios raw{};
        tcgetattr(peerSlave, &raw);
        cfmakeraw(&raw);
        tcsetattr(peerSlave, TCSANOW, &raw);
        // Each low-latency request goes to the real driver call and is recorded with its answer
        // before that answer is returned to the backend.
        auto backend = std::make_unique<serial::QtSerialBackend>([this](int fd) {
            const bool granted = serial::requestLowLatency(fd);
            latencyRequests.emplace_back(fd, granted);
            return granted;
        });
        // No port-number mapping is given, so the device is named by its path instead.
        port = std::make_unique<TSerial>(std::move(backend), nullptr);
        port->setDataBits(d8bit);
        port->setCheckParity(false);
        port->NotifyErrors = neEvent;
        port->setDevicePath(slaveName);
        // Each receive notification reads up to 255 bytes and appends them, so received gathers
        // replies that are split over several reads.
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
        // Terminal settings belong to the device, so the rate the port applied can be read back
        // through the peer's own descriptor.
        tcgetattr(peerSlave, &t);
        return cfgetospeed(&t);
    }

    std::string readPeer(std::size_t count)
    {
        std::string got;
        QDeadlineTimer deadline(3000);
        while (got.size() < count && !deadline.hasExpired()) {
            // Events are processed between polls so that the port's queued writes go out.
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
    // Changing the rate while open keeps the port active, and the peer sees the new rate.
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
    // The zero byte and 0xD5 arrive unchanged after the text, 5 bytes in all.
    EXPECT_EQ(readPeer(5), std::string("GO\r\0\xD5", 5));
    ASSERT_EQ(write(master, "READY\r\n", 7), 7);
    EXPECT_TRUE(waitFor([this] { return received == "READY\r\n"; })) << received;
}

TEST_F(PtyFixture, OpeningAsksForLowLatencyAndARefusingPortOpensNormally)
{
    int errors = 0;
    port->OnError = [&errors](TSerial&) { ++errors; };
    port->setBaudrate(57600);
    port->setActive(true);
    ASSERT_TRUE(port->Active());
    ASSERT_EQ(latencyRequests.size(), 1u);
    // Asked of the port's own descriptor; a pseudo-terminal refuses.
    struct stat asked {};
    struct stat device {};
    ASSERT_EQ(fstat(latencyRequests[0].first, &asked), 0);
    ASSERT_EQ(stat(slaveName.c_str(), &device), 0);
    // Matching device numbers show the request was made on a descriptor of this pseudo-terminal.
    EXPECT_EQ(asked.st_rdev, device.st_rdev);
    EXPECT_FALSE(latencyRequests[0].second);
    // The refusal leaves no error code, no OnError call and no lost reason.
    EXPECT_EQ(port->ErrorCode(), 0);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(port->LostReason(), "");
    port->WriteText("U");
    EXPECT_EQ(readPeer(1), "U");
    ASSERT_EQ(write(master, "READY\r\n", 7), 7);
    EXPECT_TRUE(waitFor([this] { return received == "READY\r\n"; })) << received;
    // Every opening asks again: a new rate reopens the port.
    port->setBaudrate(9600);
    EXPECT_TRUE(port->Active());
    EXPECT_EQ(latencyRequests.size(), 2u);
    EXPECT_EQ(errors, 0);
}

TEST_F(PtyFixture, MissingDeviceDoesNotOpen)
{
    port->setDevicePath("/dev/does-not-exist-flashupload");
    port->setActive(true);
    EXPECT_FALSE(port->Active());
    EXPECT_LT(port->ErrorCode(), 0);
    // Opening fails before any low-latency request is made.
    EXPECT_TRUE(latencyRequests.empty());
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
    // With both peer descriptors closed, the port notices on its own and goes inactive.
    EXPECT_TRUE(waitFor([this] { return !port->Active(); }));
    // Nothing keeps signalling once the port is closed.
    int rounds = 0;
    // Up to 50 more rounds, within about 300 ms, of event processing to show the port stays
    // closed.
    waitFor([&rounds] { return ++rounds > 50; }, 300);
    EXPECT_FALSE(port->Active());
    // Writing and polling on the ended port are only expected to return.
    port->WriteText("after");
    port->pollNotifications();
}

} // namespace
