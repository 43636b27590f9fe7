// Each message of an upload reaches the port in one write: a USB adapter
// turns every write into a transfer of its own, and a record cut into 135
// writes costs 135 system calls.

#include "tests/support/UnitFixture.h"

#include <set>

namespace {

struct MessageCase {
    const char* name;
    bool fast;
    int records;
    int corruptEvery;
};

void PrintTo(const MessageCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string asText(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

class WholeMessages : public UnitFixture, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(WholeMessages, EachRecordAndCommandIsOneWrite)
{
    const MessageCase& c = GetParam();
    sim::UnitConfig config;
    config.eraseTimeUs = 100'000;
    config.corruptEveryRecord = c.corruptEvery;
    recordWrites = true;
    makeForm(config);
    form->setFastTransfer(c.fast);
    const std::string file = makeRecordFile("whole", c.records);
    startUpload(file, "57600");
    ASSERT_TRUE(runUntilIdle(20'000));
    ASSERT_FALSE(jobs.results.empty());
    EXPECT_EQ(jobs.results.back().kind, c.records >= 2000 ? JobEnd::Verified : JobEnd::Done)
        << jobs.results.back().message;

    const std::vector<uint8_t> tuf = fileBytes(file);
    auto record = [&tuf](int index) {
        auto at = tuf.begin() + static_cast<long>(index) * 135;
        return std::vector<uint8_t>(at, at + 135);
    };
    const std::set<std::string> commands = {"U", "GO\r", "UPLOAD DONE\r", "<0000/SWR?\r", "<0000/FCS?\r"};
    // Records go out in order, a resend repeating the one before.
    int next = 0;
    int resent = 0;
    for (const std::vector<uint8_t>& write : writes) {
        if (commands.count(asText(write)))
            continue;
        ASSERT_EQ(write.size(), 135u) << "a write that is neither a command nor a record: " << asText(write);
        if (next > 0 && write == record(next - 1)) {
            ++resent;
            continue;
        }
        ASSERT_LT(next, c.records);
        ASSERT_TRUE(write == record(next)) << "write of record " << next + 1 << " differs from the file";
        ++next;
    }
    EXPECT_EQ(next, c.records);
    EXPECT_EQ(resent, static_cast<int>(link->unit().counters().resendsAsked));
    if (c.corruptEvery) {
        EXPECT_GT(resent, 0);
    }
    std::vector<std::string> texts;
    for (const std::vector<uint8_t>& write : writes)
        if (write.size() != 135 && asText(write) != "U")
            texts.push_back(asText(write));
    std::vector<std::string> expected = {"GO\r", "UPLOAD DONE\r"};
    if (c.records >= 2000) {
        // Queries sent while the unit re-boots go unanswered until one is.
        ASSERT_GE(texts.size(), 4u);
        for (std::size_t i = 2; i + 1 < texts.size(); ++i)
            EXPECT_EQ(texts[i], "<0000/SWR?\r");
        EXPECT_EQ(texts.back(), "<0000/FCS?\r");
        texts.resize(2);
    }
    EXPECT_EQ(texts, expected);
    expectMemoryHoldsRecords(file, link->unit().mainMemory());
}

INSTANTIATE_TEST_SUITE_P(Paces, WholeMessages,
                         ::testing::Values(MessageCase{"steps", false, 60, 7}, MessageCase{"fast", true, 60, 7},
                                           MessageCase{"fastVerified", true, 2000, 0}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
