// The PC's end of the in-process cable: timing of bytes on the line, rates
// that do not match, events and a device that goes away.

#include "sim/VirtualLink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using serial::Queue;

class VirtualLinkTest : public testing::Test {
protected:
    void connect(sim::UnitConfig config, uint32_t baud)
    {
        link = std::make_unique<sim::VirtualLink>(std::move(config));
        link->setNotifyHandler([this] { ++notifications; });
        ASSERT_GE(link->open("/dev/ttyUSB0", 1024, 1024), 0);
        setBaud(baud);
    }

    void setBaud(uint32_t baud)
    {
        serial::LineSettings settings;
        settings.baudRate = baud;
        ASSERT_EQ(link->applySettings(settings), 0);
    }

    void write(const std::string& text) { link->write(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }

    std::string read()
    {
        std::string text;
        uint8_t buffer[512];
        while (int n = link->read(buffer, sizeof buffer))
            text.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
        return text;
    }

    // Handshake and erase at 38400, up to the first request.
    void reachFirstRequest()
    {
        connect({.eraseTimeUs = 1000}, 38400);
        write("U");
        link->advance(10'000);
        write("GO\r");
        link->advance(20'000);
        ASSERT_EQ(read(), "READY\r\nGO\r\nERASING...\r\nERASE COMPLETE\r\nSEND BLOCK\r\n");
        link->takeEvents();
    }

    std::unique_ptr<sim::VirtualLink> link;
    int notifications = 0;
};

std::string record(uint32_t block)
{
    char address[8];
    std::snprintf(address, sizeof address, "%06X", block * 128);
    std::string rec = std::string(address) + std::string(128, '\x5A');
    unsigned sum = 0;
    for (char c : rec)
        sum += static_cast<uint8_t>(c);
    rec.push_back(static_cast<char>(sum));
    return rec;
}

TEST_F(VirtualLinkTest, RecordTakesTenBitTimesPerByte)
{
    reachFirstRequest();
    // 135 bytes of 10 bits at 38400 baud: 35.156 ms.
    ASSERT_EQ(sim::runDurationUs(135, 38400), 35'156);

    write(record(3));
    EXPECT_EQ(link->bytesWaiting(Queue::Transmit), 135);
    link->advance(35'155);
    EXPECT_EQ(link->bytesWaiting(Queue::Transmit), 1);
    EXPECT_EQ(link->unit().counters().recordsAccepted, 0u);
    EXPECT_EQ(link->takeEvents() & serial::EV_TXEMPTY, 0u);

    link->advance(1);
    EXPECT_EQ(link->bytesWaiting(Queue::Transmit), 0);
    EXPECT_EQ(link->unit().counters().recordsAccepted, 1u);
    EXPECT_EQ(link->takeEvents(), unsigned{serial::EV_TXEMPTY});

    // The twelve bytes of the request take 3.125 ms; only what has fully
    // arrived can be read.
    link->advance(3124);
    EXPECT_EQ(link->bytesWaiting(Queue::Receive), 11);
    EXPECT_EQ(read(), "SEND BLOCK\r");
    link->advance(1);
    EXPECT_EQ(read(), "\n");
    EXPECT_EQ(link->takeEvents(), unsigned{serial::EV_RXCHAR});
    EXPECT_EQ(link->unit().mainMemory().at(3 * 128), 0x5A);
}

TEST_F(VirtualLinkTest, RepliesAtAnotherRateAreGarbage)
{
    connect({}, 9600);
    write("U");
    link->advance(1042); // the "U" has arrived; "READY" is on its way at 9600
    setBaud(19200);
    link->advance(20'000);
    EXPECT_EQ(read(), "");
    EXPECT_EQ(link->takeEvents() & serial::EV_RXCHAR, 0u);
    EXPECT_EQ(link->unit().bootBlockPhase(), sim::BootBlock::Phase::AwaitGo);
}

TEST_F(VirtualLinkTest, BytesAtAnotherRateNeverReachTheUnit)
{
    connect({.jumpersFitted = true}, 9600);
    write(std::string(1, '\0'));
    link->advance(10'000);
    EXPECT_EQ(read(), "");
    EXPECT_EQ(link->unit().counters().garbageBytes, 1u);

    setBaud(19200);
    write(std::string(1, '\0'));
    link->advance(10'000);
    EXPECT_EQ(read(), "\xD5");
}

TEST_F(VirtualLinkTest, NotifiesOncePerAdvanceWithEvents)
{
    connect({}, 38400);
    link->advance(1000);
    EXPECT_EQ(notifications, 0);
    write("U");
    link->advance(10'000); // "U" sent, "READY" received within one advance
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(link->takeEvents(), unsigned{serial::EV_RXCHAR | serial::EV_TXEMPTY});
    EXPECT_EQ(link->takeEvents(), 0u);
    link->advance(10'000);
    EXPECT_EQ(notifications, 1);
}

TEST_F(VirtualLinkTest, VanishedDeviceReadsClosed)
{
    connect({.eraseTimeUs = 1000, .vanishAfterRecords = 1}, 38400);
    write("U");
    link->advance(10'000);
    write("GO\r");
    link->advance(20'000);
    read();
    write(record(0));
    link->advance(40'000);
    EXPECT_FALSE(link->isOpen());
    EXPECT_EQ(read(), "");
    EXPECT_GE(notifications, 1);
    EXPECT_EQ(link->write(reinterpret_cast<const uint8_t*>("U"), 1), 0);
    EXPECT_LT(link->open("/dev/ttyUSB0", 1024, 1024), 0);
    EXPECT_FALSE(link->isOpen());
}

TEST_F(VirtualLinkTest, OpenCanBeMadeToFail)
{
    link = std::make_unique<sim::VirtualLink>(sim::UnitConfig{});
    link->setOpenResult(serial::IE_HARDWARE);
    EXPECT_EQ(link->open("/dev/ttyS0", 1024, 1024), serial::IE_HARDWARE);
    EXPECT_FALSE(link->isOpen());
    EXPECT_EQ(link->applySettings({}), serial::IE_NOPEN);
    link->setOpenResult(0);
    EXPECT_EQ(link->open("/dev/ttyS0", 1024, 1024), 0);
    EXPECT_TRUE(link->isOpen());
    EXPECT_EQ(link->deviceName(), "/dev/ttyS0");
}

TEST_F(VirtualLinkTest, FlushAndCloseKeepOnlyTheByteOnTheWire)
{
    connect({}, 9600);
    write("0123456789");
    link->flush(Queue::Transmit);
    EXPECT_EQ(link->bytesWaiting(Queue::Transmit), 1);
    write("UU");
    link->close();
    EXPECT_EQ(link->bytesWaiting(Queue::Transmit), 1);
    link->advance(100'000);
    EXPECT_EQ(link->bytesWaiting(Queue::Transmit), 0);
    // The "0" reached the boot block, which ignores it; the "U"s were dropped.
    EXPECT_EQ(link->unit().bootBlockPhase(), sim::BootBlock::Phase::AwaitAutobaud);
}

TEST_F(VirtualLinkTest, PowerCycleRestartsTheUnit)
{
    connect({}, 38400);
    write("U");
    link->advance(10'000);
    EXPECT_EQ(read(), "READY\r\n");
    link->powerCycleUnit();
    setBaud(57600);
    write("U");
    link->advance(10'000);
    EXPECT_EQ(read(), "READY\r\n");
}

TEST_F(VirtualLinkTest, NoiseArrivesAtWhateverRateThePcUses)
{
    connect({.noiseBytesPerSecond = 100.0}, 19200);
    link->advance(1'000'000);
    const std::size_t received = read().size();
    EXPECT_GE(received, 66u);
    EXPECT_LE(received, 200u);
    // All but the byte still on the wire have arrived.
    EXPECT_NEAR(static_cast<double>(received), static_cast<double>(link->unit().counters().noiseBytes), 1.0);
}

// A USB adapter's latency timer: a reply reaches the PC whole, as long
// after its first byte as the timer says, and never before.
TEST_F(VirtualLinkTest, AdapterHoldsRepliesForItsLatency)
{
    struct Arrival {
        int64_t firstUs = -1;
        std::string text;
    };
    auto readyArrival = [this](int64_t latencyUs) {
        connect({.adapterLatencyUs = latencyUs}, 38400);
        write("U");
        Arrival arrival;
        for (int64_t t = 0; t < 40'000; t += 100) {
            link->advance(100);
            const std::string got = read();
            if (!got.empty() && arrival.firstUs < 0)
                arrival.firstUs = link->nowUs();
            arrival.text += got;
        }
        return arrival;
    };
    const Arrival direct = readyArrival(0);
    const Arrival held = readyArrival(16'000);
    EXPECT_EQ(direct.text, "READY\r\n");
    EXPECT_EQ(held.text, "READY\r\n");
    // The first byte came directly; held, the whole reply comes 16 ms later at once.
    EXPECT_NEAR(static_cast<double>(held.firstUs - direct.firstUs), 16'000.0, 100.0);
}

TEST_F(VirtualLinkTest, AdapterHandsOnAFullBufferAtOnce)
{
    // The unit's noise fills the line at 9600 baud, far within the timer.
    connect({.noiseBytesPerSecond = 100'000.0, .adapterLatencyUs = 200'000}, 9600);
    std::vector<std::size_t> chunks;
    for (int step = 0; step < 10'000; ++step) {
        link->advance(100);
        if (const std::size_t n = read().size())
            chunks.push_back(n);
    }
    ASSERT_GE(chunks.size(), 10u);
    for (std::size_t n : chunks)
        EXPECT_EQ(n, sim::kAdapterBufferBytes);
}

} // namespace
