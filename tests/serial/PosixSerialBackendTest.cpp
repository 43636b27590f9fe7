// The termios serial layer over a real pseudo-terminal, with the test as the
// peer and as the event loop that watches the port.

#include "serial/PosixSerialBackend.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The watched descriptors, handed their calls by the test.
class Watcher : public serial::Watcher {
public:
    // Callbacks keyed by descriptor; watching a descriptor again replaces its previous callback.
    std::map<int, std::function<void()>> watched;
    void watch(serial::Waitable fd, std::function<void()> readable) override
    {
        watched[static_cast<int>(fd)] = std::move(readable);
    }
    void unwatch(serial::Waitable fd) override { watched.erase(static_cast<int>(fd)); }
    // What an event loop does when the descriptors have something.
    void dispatch()
    {
        // Polls every watched descriptor for up to 100 rounds. It stops at the first round in
        // which none becomes readable within 20 ms, or when nothing is watched.
        for (int i = 0; i < 100; ++i) {
            std::vector<pollfd> fds;
            for (const auto& [fd, readable] : watched)
                fds.push_back({fd, POLLIN, 0});
            if (fds.empty() || ::poll(fds.data(), fds.size(), 20) <= 0)
                return;
            // The pollfd list is built before any call, so a callback that unwatches its
            // descriptor is skipped by the count check instead of being re-added by map indexing
            // and then called empty.
            for (const pollfd& p : fds) {
                if (p.revents != 0 && watched.count(p.fd))
                    watched[p.fd]();
            }
        }
    }
};

class PosixSerialBackendTest : public ::testing::Test {
protected:
    int master = -1;
    std::string slaveName;
    Watcher watcher;
    // The backend's low-latency request is always refused here, so opening never depends on it.
    serial::PosixSerialBackend backend{watcher, [](int) { return false; }};
    int notified = 0;

    void SetUp() override
    {
        char name[256] = {};
        int slave = -1;
        // The slave end is closed at once: the backend opens it again by name, and the master is
        // the test's side of the line.
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        ::close(slave);
        slaveName = name;
        backend.setNotifyHandler([this] { ++notified; });
    }
    void TearDown() override
    {
        if (master >= 0)
            ::close(master);
    }
    std::string fromPort()
    {
        std::string text;
        char block[256];
        pollfd p{master, POLLIN, 0};
        // Reads until the master has been quiet for 200 ms, so a write that arrives in several
        // chunks is gathered whole.
        while (::poll(&p, 1, 200) > 0) {
            const ssize_t n = ::read(master, block, sizeof block);
            if (n <= 0)
                break;
            text.append(block, static_cast<std::size_t>(n));
        }
        return text;
    }
};

TEST_F(PosixSerialBackendTest, BytesGoBothWaysAndTellWhenTheyArrive)
{
    ASSERT_GE(backend.open(slaveName, 4096, 4096), 0) << backend.lastError();
    ASSERT_EQ(backend.applySettings(serial::LineSettings{57600}), 0);
    termios mode{};
    ASSERT_EQ(::tcgetattr(master, &mode), 0);
    // Settings the backend applied to the slave are visible from the master's side of the
    // pseudo-terminal.
    EXPECT_EQ(::cfgetospeed(&mode), B57600);

    const std::string record(135, 'R');
    EXPECT_EQ(backend.write(reinterpret_cast<const uint8_t*>(record.data()), record.size()), 135);
    EXPECT_EQ(fromPort(), record);
    // Once the 135 bytes are written, the event word reports the transmit queue empty.
    EXPECT_NE(backend.takeEvents() & serial::EV_TXEMPTY, 0u);

    // A reply that comes in pieces, as from a USB adapter.
    for (const char* piece : {"SEND ", "BLO", "CK\r"}) {
        ASSERT_EQ(::write(master, piece, std::strlen(piece)), static_cast<ssize_t>(std::strlen(piece)));
        // Dispatching after each piece lets the backend see every arrival and notify the handler.
        watcher.dispatch();
    }
    EXPECT_GT(notified, 0);
    EXPECT_NE(backend.takeEvents() & serial::EV_RXCHAR, 0u);
    // The three pieces give 5 + 3 + 3 = 11 bytes, all queued before a single read takes them.
    EXPECT_EQ(backend.bytesWaiting(serial::Queue::Receive), 11);
    uint8_t buffer[64];
    const int n = backend.read(buffer, sizeof buffer);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n)), "SEND BLOCK\r");
    EXPECT_EQ(backend.read(buffer, sizeof buffer), 0);
    EXPECT_TRUE(backend.isOpen());
}

// The other end gone, as a pulled adapter: the port ends once, says why,
// and its descriptor is no longer watched.
TEST_F(PosixSerialBackendTest, AVanishedDeviceEndsThePortOnce)
{
    ASSERT_GE(backend.open(slaveName, 4096, 4096), 0);
    ASSERT_EQ(watcher.watched.size(), 1u);
    ::close(master);
    master = -1;
    watcher.dispatch();
    EXPECT_FALSE(backend.isOpen());
    EXPECT_TRUE(watcher.watched.empty());
    EXPECT_FALSE(backend.lastError().empty());
    EXPECT_EQ(notified, 1);
    uint8_t byte = 0;
    // Writing to the ended port reports 0 bytes written.
    EXPECT_EQ(backend.write(&byte, 1), 0);
}

TEST_F(PosixSerialBackendTest, WhyAPortDoesNotOpen)
{
    TempDir dir;
    dir.write("file", "not a port");
    struct Case {
        const char* name;
        std::string device;
        int result;
        const char* reason;
    };
    serial::PosixSerialBackend holder(watcher, [](int) { return false; });
    // The holder keeps the slave open, so the third case sees the port as busy.
    ASSERT_GE(holder.open(slaveName, 4096, 4096), 0);
    for (const Case& c : {Case{"missing", dir.file("ttyUSB7"), serial::IE_BADID, "No such device"},
                          Case{"a plain file", dir.file("file"), serial::IE_HARDWARE, "Inappropriate ioctl for device"},
                          Case{"held by another program", slaveName, serial::IE_OPEN,
                               "another program has the port open"}}) {
        SCOPED_TRACE(c.name);
        // Every failure leaves the backend closed, with a code and a text naming the cause.
        EXPECT_EQ(backend.open(c.device, 4096, 4096), c.result);
        EXPECT_FALSE(backend.isOpen());
        EXPECT_EQ(backend.lastError(), c.reason);
    }
    // A rate of 250000 is refused with IE_BAUDRATE on the port that is open.
    EXPECT_EQ(holder.applySettings(serial::LineSettings{250000}), serial::IE_BAUDRATE);
    holder.close();
    EXPECT_GE(backend.open(slaveName, 4096, 4096), 0) << "free once the other has closed it";
}

} // namespace
