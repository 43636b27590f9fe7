// The version and checksum queries alone: what a unit's replies make of
// them, tick by tick, on a port the test answers and on a simulated unit.

#include "capture/CaptureFile.h"
#include "jobs/SequencerTick.h"
#include "jobs/link/UnitLink.h"
#include "jobs/query/UnitQuery.h"
#include "serial/MemoryBackend.h"
#include "serial/TSerial.h"
#include "sim/VirtualLink.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string VersionQuery = "<0000/SWR?\r";
const std::string ChecksumQuery = "<0000/FCS?\r";
const UnitQuery::Limits Patience{5, 2, 8};

// A query over a port, the link and a capture that stays off.
class QueryRig {
public:
    explicit QueryRig(std::unique_ptr<serial::SerialBackend> backend)
        : serial(std::move(backend), [](int n) { return "/dev/q" + std::to_string(n); }),
          capture([] { return std::string(); }), link(serial, capture)
    {
        serial.NotifyErrors = neEvent;
        serial.OnRxData = [this](TSerial& sender) {
            std::string text;
            if (sender.ReadText(text, 255) > 0)
                link.receive(text);
        };
        serial.setPort(1);
        serial.setBaudrate(9600);
        serial.setActive(true);
    }

    TSerial serial;
    CaptureFile capture;
    UnitLink link;
};

struct ReplyCase {
    const char* name;
    // What the unit says after each question, in order; empty: silence.
    std::string versionReply;
    std::string checksumReply;
    std::optional<UnitQuery::Result::Kind> kind; // nullopt: still asking
    std::string version;
    std::string checksum;
    std::string message;
    std::vector<std::string> wire;
};

void PrintTo(const ReplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnitQueryReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(UnitQueryReplies, ResultAndWire)
{
    const ReplyCase& c = GetParam();
    serial::MemoryBackend::Shared line;
    QueryRig rig(std::make_unique<serial::MemoryBackend>(line));
    UnitQuery query(rig.link, Patience);
    std::size_t answered = 0;
    for (int tick = 0; tick < 40 && !query.result(); ++tick) {
        query.tick();
        // The unit answers the newest question once, at the next tick.
        for (; answered < line.writes.size(); ++answered) {
            const std::string asked(line.writes[answered].begin(), line.writes[answered].end());
            const std::string& reply = asked == VersionQuery ? c.versionReply : c.checksumReply;
            if (!reply.empty())
                rig.link.receive(reply);
        }
    }
    ASSERT_EQ(query.result().has_value(), c.kind.has_value());
    if (c.kind) {
        EXPECT_EQ(query.result()->kind, *c.kind);
        EXPECT_EQ(query.result()->message, c.message);
    }
    EXPECT_EQ(query.version(), c.version);
    EXPECT_EQ(query.checksum(), c.checksum);
    std::vector<std::string> wire;
    for (const auto& w : line.writes)
        wire.emplace_back(w.begin(), w.end());
    EXPECT_EQ(wire, c.wire);
}

using Kind = UnitQuery::Result::Kind;

INSTANTIATE_TEST_SUITE_P(
    Replies, UnitQueryReplies,
    ::testing::Values(
        ReplyCase{"Answered", ">0000/SWR=1.01\r\n", ">0000/FCS=Main:1A2B Boot:5A3C\r\n", Kind::Answered, "1.01",
                  "1A2B", "", {VersionQuery, ChecksumQuery}},
        // A reply in pieces or with echo before it is still the reply.
        ReplyCase{"EchoBeforeTheAnswer", "<0000/SWR?\r>0000/SWR=2.0\r\n", "junk>0000/FCS=Main:00ff\r\n",
                  Kind::Answered, "2.0", "00ff", "", {VersionQuery, ChecksumQuery}},
        // Never a match out of a few characters of a reply.
        ReplyCase{"ChecksumCutShort", ">0000/SWR=1.01\r\n", ">0000/FCS=Main:1A\r\n", Kind::NoChecksum, "1.01", "",
                  "The unit's checksum reply holds no checksum: >0000/FCS=Main:1A", {VersionQuery, ChecksumQuery}},
        ReplyCase{"ChecksumNotHexadecimal", ">0000/SWR=1.01\r\n", ">0000/FCS=Main:12G4\r\n", Kind::NoChecksum, "1.01",
                  "", "The unit's checksum reply holds no checksum: >0000/FCS=Main:12G4",
                  {VersionQuery, ChecksumQuery}},
        ReplyCase{"ChecksumWithoutMain", ">0000/SWR=1.01\r\n", ">0000/FCS=1A2B\r\n", Kind::NoChecksum, "1.01", "",
                  "The unit's checksum reply holds no checksum: >0000/FCS=1A2B", {VersionQuery, ChecksumQuery}},
        // Each try of the version is asked afresh; the last one's wait ends it.
        ReplyCase{"Silent", "", "", Kind::TimedOut, "", "", "Timed out waiting for SWR=", {VersionQuery, VersionQuery}},
        ReplyCase{"NoChecksumReply", ">0000/SWR=1.01\r\n", "", Kind::TimedOut, "1.01", "", "Timed out waiting for FCS",
                  {VersionQuery, ChecksumQuery}}),
    CaseName());

TEST(UnitQuery, PhasesKeepTheStepNumbersOfTheUploadsEnd)
{
    serial::MemoryBackend::Shared line;
    QueryRig rig(std::make_unique<serial::MemoryBackend>(line));
    UnitQuery query(rig.link, Patience);
    std::vector<int> steps{UnitQuery::stepNumber(query.phase())};
    query.tick();
    steps.push_back(UnitQuery::stepNumber(query.phase()));
    rig.link.receive("SWR=1\n");
    query.tick();
    steps.push_back(UnitQuery::stepNumber(query.phase()));
    query.tick();
    steps.push_back(UnitQuery::stepNumber(query.phase()));
    rig.link.receive("FCS=Main:ABCD\n");
    EXPECT_EQ(query.tick(), UnitQuery::News::Ended);
    steps.push_back(UnitQuery::stepNumber(query.phase()));
    EXPECT_EQ(steps, (std::vector<int>{77, 78, 79, 80, 81}));
}

// Alone against a simulated unit in virtual time, one tick at a time, with
// the check's patience.
struct Asked {
    std::optional<UnitQuery::Result> result;
    std::string version;
    std::string checksum;
};

Asked askSimulatedUnit(const sim::UnitConfig& config)
{
    auto backend = std::make_unique<sim::VirtualLink>(config);
    sim::VirtualLink& unit = *backend;
    QueryRig rig(std::move(backend));
    UnitQuery query(rig.link, {20, 3, 200});
    for (int tick = 0; tick < 200 && !query.result(); ++tick) {
        unit.advance(SequencerTickUs);
        rig.serial.pollNotifications();
        query.tick();
    }
    return {query.result(), query.version(), query.checksum()};
}

TEST(UnitQuery, ASimulatedUnitTellsItsVersionAndChecksum)
{
    const Asked asked = askSimulatedUnit({.runsApplication = true, .softwareVersion = "3.14"});
    ASSERT_TRUE(asked.result);
    EXPECT_EQ(asked.result->kind, UnitQuery::Result::Kind::Answered) << asked.result->message;
    EXPECT_EQ(asked.version, "3.14");
    // An empty flash sums to nothing.
    EXPECT_EQ(asked.checksum, "0000");
}

TEST(UnitQuery, AUnitInItsBootBlockIsNeverTakenForAnAnswer)
{
    // It waits in its boot block for an upload.
    const Asked asked = askSimulatedUnit({});
    ASSERT_TRUE(asked.result);
    EXPECT_EQ(asked.result->kind, UnitQuery::Result::Kind::TimedOut);
    EXPECT_EQ(asked.version, "");
}

} // namespace
