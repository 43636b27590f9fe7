/*
 * Tests TSerial, the port component, over a memory backend. Its shared record counts opens and
 * receive flushes, keeps the device, settings and written bytes, and lets a test choose what
 * opening and applying settings return. Bytes fed in with the backend's deliver reach the
 * component's receive handling straight away, so events, framing and reads can be checked without
 * a device. The tests cover defaults, which property writes reopen an open port, the flag word
 * built from the settings, how failures are reported, the error text table and the receive event
 * modes.
 */
#include "serial/MemoryBackend.h"
#include "serial/TSerial.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class SerialFixture : public ::testing::Test {
protected:
    // Shared state that the test reads and sets; the backend is built on it.
    serial::MemoryBackend::Shared line;
    // Non-owning pointer to the backend, which the port owns, kept so tests can deliver bytes.
    serial::MemoryBackend* backend = nullptr;
    std::unique_ptr<TSerial> port;

    // What the component's error box would have said since the last look.
    std::vector<std::string> boxes()
    {
        // An empty text means no box was shown.
        std::string text = port->takeErrorText();
        return text.empty() ? std::vector<std::string>{} : std::vector<std::string>{text};
    }

    void SetUp() override
    {
        // Some tests call SetUp again for each case. The old port is released before its record is
        // cleared, so every case starts from zero opens.
        port.reset();
        line = {};
        auto b = std::make_unique<serial::MemoryBackend>(line);
        backend = b.get();
        // Port numbers map to paths, so port 3 becomes "/dev/port3".
        port = std::make_unique<TSerial>(std::move(b), [](int n) { return "/dev/port" + std::to_string(n); });
    }
};

TEST_F(SerialFixture, DefaultsAreThoseOfTheComponent)
{
    EXPECT_EQ(port->Port(), 1);
    EXPECT_EQ(port->Baudrate(), 9600);
    EXPECT_EQ(port->Parity(), paNone);
    // Seven data bits and a parity check are the defaults, so tests that need eight clean bits
    // change both.
    EXPECT_EQ(port->DataBits(), d7bit);
    EXPECT_EQ(port->StopBits(), st1bit);
    EXPECT_EQ(port->RxQueueSize(), 1024);
    EXPECT_EQ(port->TxQueueSize(), 1024);
    EXPECT_EQ(port->FlowMode(), fcNone);
    EXPECT_TRUE(port->CheckParity());
    EXPECT_EQ(port->RxEventMode, rxNormal);
    EXPECT_EQ(port->MessageStartChar, 2);
    EXPECT_EQ(port->MessageEndChar, 3);
    EXPECT_EQ(port->NotifyErrors, neDialog);
    EXPECT_EQ(port->ErrorCode(), 0);
    EXPECT_FALSE(port->Active());
}

TEST_F(SerialFixture, OnlyListedRatesAreAccepted)
{
    struct Case {
        uint16_t rate;
        bool valid;
    };
    for (Case c : {Case{2401, false}, Case{56000, false}, Case{0, false}, Case{14400, true}, Case{300, true},
                   Case{57600, true}, Case{19200, true}}) {
        // Each case starts from 1200, so a refused rate can be seen to leave 1200 in place and
        // show "Baudrate is not valid". 2401, 56000 and 0 are not listed rates.
        port->setBaudrate(1200);
        EXPECT_EQ(port->setBaudrate(c.rate), c.valid) << c.rate;
        EXPECT_EQ(port->Baudrate(), c.valid ? c.rate : 1200) << c.rate;
        EXPECT_EQ(boxes(), c.valid ? std::vector<std::string>{} : std::vector<std::string>{"Baudrate is not valid"})
            << c.rate;
    }
}

TEST_F(SerialFixture, WritingAPropertyReopensOnlyWhenItChanges)
{
    struct Case {
        const char* name;
        std::function<void(TSerial&)> same;
        std::function<void(TSerial&)> different;
    };
    std::vector<Case> cases = {
        {"Port", [](TSerial& s) { s.setPort(1); }, [](TSerial& s) { s.setPort(2); }},
        {"Baudrate", [](TSerial& s) { s.setBaudrate(9600); }, [](TSerial& s) { s.setBaudrate(38400); }},
        {"Parity", [](TSerial& s) { s.setParity(paNone); }, [](TSerial& s) { s.setParity(paEven); }},
        {"DataBits", [](TSerial& s) { s.setDataBits(d7bit); }, [](TSerial& s) { s.setDataBits(d8bit); }},
        {"StopBits", [](TSerial& s) { s.setStopBits(st1bit); }, [](TSerial& s) { s.setStopBits(st2bit); }},
        {"FlowMode", [](TSerial& s) { s.setFlowMode(fcNone); }, [](TSerial& s) { s.setFlowMode(fcXON_XOF); }},
        {"CheckParity", [](TSerial& s) { s.setCheckParity(true); }, [](TSerial& s) { s.setCheckParity(false); }},
    };
    for (const auto& c : cases) {
        // Each case restarts with a fresh port and record, opened once.
        SetUp();
        port->setActive(true);
        ASSERT_EQ(line.openCount, 1);
        c.same(*port);
        // Writing the current value does not reopen the port.
        EXPECT_EQ(line.openCount, 1) << c.name;
        c.different(*port);
        // A new value reopens the port exactly once and leaves it active.
        EXPECT_EQ(line.openCount, 2) << c.name;
        EXPECT_TRUE(port->Active()) << c.name;
    }
}

TEST_F(SerialFixture, QueueSizesReopenEvenWhenUnchanged)
{
    port->setActive(true);
    // Queue sizes reopen even when unchanged: one open, then two, then three.
    port->setRxQueueSize(1024);
    EXPECT_EQ(line.openCount, 2);
    port->setTxQueueSize(1024);
    EXPECT_EQ(line.openCount, 3);
}

TEST_F(SerialFixture, ClosedPortStaysClosedWhenSettingsChange)
{
    port->setBaudrate(38400);
    port->setRxQueueSize(512);
    // Settings written while the port is closed are only stored; nothing opens.
    EXPECT_EQ(line.openCount, 0);
    EXPECT_FALSE(port->Active());
}

TEST_F(SerialFixture, ReopeningFlushesAndLosesWhatWasWaiting)
{
    port->setActive(true);
    backend->deliver("stale");
    // Activating a port that is already active reopens it and flushes the receive side, losing the
    // five waiting bytes.
    port->setActive(true);
    EXPECT_EQ(line.openCount, 2);
    EXPECT_EQ(port->RxWaiting(), 0);
    EXPECT_GE(line.rxFlushes, 1);
}

TEST_F(SerialFixture, OpenedWithTheNumberedDeviceAndItsSettings)
{
    port->setPort(3);
    port->setDataBits(d8bit);
    port->setCheckParity(false);
    port->setBaudrate(38400);
    port->setActive(true);
    EXPECT_EQ(line.device, "/dev/port3");
    EXPECT_EQ(line.settings.baudRate, 38400u);
    EXPECT_EQ(line.settings.dataBits, 8);
    EXPECT_EQ(line.settings.xonLimit, 341);
    // No flow control and no parity check give the base flag word 0x0001.
    EXPECT_EQ(port->settingsFlags(), 0x0001);
    // A device path takes the place of the numbered device and reopens the port.
    port->setDevicePath("/tmp/link");
    EXPECT_EQ(line.device, "/tmp/link");
    EXPECT_EQ(line.openCount, 2);
}

TEST_F(SerialFixture, FlagWordFollowsFlowControlAndParityCheck)
{
    struct Case {
        eFlowControl flow;
        bool check;
        uint16_t flags;
    };
    // Checking parity adds 0x0004 to the base 0x0001, and each flow mode sets its own bits above
    // it.
    for (Case c : {Case{fcNone, false, 0x0001}, Case{fcNone, true, 0x0005}, Case{fcRTS_CTS, false, 0x4009},
                   Case{fcDTR_DSR, false, 0x2011}, Case{fcXON_XOF, false, 0x0301}}) {
        port->setFlowMode(c.flow);
        port->setCheckParity(c.check);
        EXPECT_EQ(port->settingsFlags(), c.flags) << c.flow << c.check;
    }
    port->setFlowMode(fcRTS_CTS);
    // RTS/CTS flow control carries a 10000 ms handshake timeout in the line settings.
    EXPECT_EQ(port->lineSettings().handshakeTimeoutMs, 10000);
}

TEST_F(SerialFixture, FailedOpenIsReportedAsConfigured)
{
    struct Case {
        eNotifyErr mode;
        bool withHandler;
        int boxes;
        int events;
    };
    // Only neDialog shows a box. neEvent calls OnError only if a handler is set, and neNone does
    // neither, even with a handler.
    for (Case c : {Case{neDialog, false, 1, 0}, Case{neEvent, false, 0, 0}, Case{neEvent, true, 0, 1},
                   Case{neNone, true, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "NotifyErrors " << c.mode << (c.withHandler ? ", with" : ", without")
                                        << " a handler");
        SetUp();
        int events = 0;
        // The backend refuses to open with IE_OPEN, which the component reports as error -2.
        line.openResult = serial::IE_OPEN;
        port->NotifyErrors = c.mode;
        if (c.withHandler)
            port->OnError = [&events](TSerial&) { ++events; };
        port->setActive(true);
        EXPECT_FALSE(port->Active());
        EXPECT_EQ(port->ErrorCode(), -2);
        const std::vector<std::string> shown = boxes();
        EXPECT_EQ(static_cast<int>(shown.size()), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(shown[0], "The device is already open");
        }
        EXPECT_EQ(events, c.events);
    }
}

TEST(SerialErrorTable, KnownCodesHaveTheirTexts)
{
    EXPECT_EQ(serialErrorText(-1), "Invalid device ID");
    EXPECT_EQ(serialErrorText(-12), "Invalid baudrate");
    EXPECT_EQ(serialErrorText(-11), "Invalid byte size");
    EXPECT_EQ(serialErrorText(-5), "Invalid default parameters");
    EXPECT_EQ(serialErrorText(-10), "Hardware port not available");
    EXPECT_EQ(serialErrorText(-4), "Failed to allocate queues");
    EXPECT_EQ(serialErrorText(-3), "The device is not open");
    EXPECT_EQ(serialErrorText(-2), "The device is already open");
    // -7 has no text and maps to the empty string.
    EXPECT_EQ(serialErrorText(-7), "");
}

TEST_F(SerialFixture, FailedSettingsLeaveThePortOpen)
{
    line.applyResult = serial::IE_BAUDRATE;
    port->setActive(true);
    // A refused setting is reported, here as -12 with its box, but the port stays open.
    EXPECT_TRUE(port->Active());
    EXPECT_EQ(port->ErrorCode(), -12);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Invalid baudrate"});
}

TEST_F(SerialFixture, ReadTextStopsAtZeroByte)
{
    port->setActive(true);
    backend->deliver(std::string("A\0B", 3));
    std::string text = "old";
    // All three bytes are consumed, yet the text is replaced by only what came before the zero
    // byte.
    EXPECT_EQ(port->ReadText(text, 255), 3);
    EXPECT_EQ(text, "A");
    // With nothing waiting, 0 is returned and the text is left as it was.
    EXPECT_EQ(port->ReadText(text, 255), 0);
    EXPECT_EQ(text, "A");
}

TEST_F(SerialFixture, ClosedPortIgnoresOperations)
{
    port->WriteByte('x');
    port->WriteText("abc");
    std::string text;
    EXPECT_EQ(port->ReadText(text, 255), 0);
    // Nothing reaches the backend while the port is closed, and reading returns 0.
    EXPECT_TRUE(line.written.empty());
}

TEST_F(SerialFixture, ReceiveEventRaisedInNormalMode)
{
    int raised = 0;
    port->OnRxData = [&raised](TSerial&) { ++raised; };
    port->setActive(true);
    backend->deliver("x");
    EXPECT_EQ(raised, 1);
    // The event already came with the delivery, and polling does not raise it again.
    port->pollNotifications();
    EXPECT_EQ(raised, 1);
}

struct FramerCase {
    const char* name;
    std::string stream;
    char start;
    char end;
    // Number of characters taken after the end character before the message is delivered.
    uint16_t appendCount;
    std::vector<std::string> messages;
};

void PrintTo(const FramerCase& c, std::ostream* os)
{
    *os << c.name;
}

class FramerTest : public SerialFixture, public ::testing::WithParamInterface<FramerCase> {};

TEST_P(FramerTest, DeliversFramedMessages)
{
    const FramerCase& c = GetParam();
    std::vector<std::string> got;
    port->RxEventMode = rxMessage;
    port->MessageStartChar = c.start;
    port->MessageEndChar = c.end;
    port->MessageAppendCount = c.appendCount;
    port->OnMessage = [&got](TSerial&, const std::string& m) { got.push_back(m); };
    port->setActive(true);
    backend->deliver(c.stream);
    EXPECT_EQ(got, c.messages);
}

// The cases fix the framer's rules. Bytes before a start character are ignored, and a new start
// discards a partial message, so equal start and end characters never close one. One read can
// carry several messages. The appended characters are taken as they come even if they are start or
// end characters, as "\2\3" after "\2A\3" with a count of 2.
INSTANTIATE_TEST_SUITE_P(
    Streams, FramerTest,
    ::testing::Values(
        FramerCase{"append2", "x\2AB\3CDE", 2, 3, 2, {"\2AB\3CD"}},
        FramerCase{"append0", "x\2AB\3CDE", 2, 3, 0, {"\2AB\3"}},
        FramerCase{"endBeforeStart", "\3\2A\3", 2, 3, 0, {"\2A\3"}},
        FramerCase{"startRestarts", "\2AB\2C\3", 2, 3, 0, {"\2C\3"}},
        FramerCase{"sameStartAndEnd", "\2AB\2C\2", 2, 2, 0, {}},
        FramerCase{"twoInOneRead", "\2A\3\2B\3", 2, 3, 0, {"\2A\3", "\2B\3"}},
        FramerCase{"startCountsWhileAppending", "\2A\3\2\3", 2, 3, 2, {"\2A\3\2\3"}},
        // A message keeps at most 255 characters, the end character beyond them dropped.
        FramerCase{"keepsAtMost255", "\2" + std::string(300, 'a') + "\3", 2, 3, 0, {"\2" + std::string(254, 'a')}}),
    CaseName());

TEST_F(SerialFixture, MessageModeWithoutHandlerLeavesBytesQueued)
{
    port->RxEventMode = rxMessage;
    port->setActive(true);
    backend->deliver("\2A\3");
    // In message mode with no OnMessage handler nothing is taken, so all three bytes stay waiting.
    EXPECT_EQ(port->RxWaiting(), 3);
}

} // namespace
