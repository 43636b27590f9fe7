// The closing phase of a verified upload in virtual time: a tick-paced job
// waits 90 ticks for the re-boot and asks every 101 ticks; fast transfer
// asks every half second from "THANK YOU" on and verifies as soon as the
// unit's application answers, giving up no later than the tick-paced job.

#include "tests/support/UnitFixture.h"

#include <optional>

namespace {

struct ClosingCase {
    const char* name;
    bool fast;
    int firstQueryTick; // ticks after step 75
    int queryInterval;
    int queries;
    int endTick;
};

void PrintTo(const ClosingCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClosingQueryTest : public UnitFixture {
protected:
    static constexpr int Records = 2000;
    static constexpr uint16_t Baud = 57600;

    void start(sim::UnitConfig config, bool fast)
    {
        recordWrites = true;
        makeForm(std::move(config));
        form->setFastTransfer(fast);
        startUpload(makeRecordFile("closing", Records), std::to_string(Baud));
    }

    // Runs to the tick that runs step 75; false if the job never gets there.
    bool runThroughStep75()
    {
        for (int i = 0; i < 20'000; ++i) {
            tick();
            if (form->job().SeqState == 76 || form->job().SeqState == 82)
                return form->job().SeqState == 76;
        }
        return false;
    }

    bool isQuery(const std::vector<uint8_t>& write) const
    {
        return std::string(write.begin(), write.end()) == "<0000/SWR?\r";
    }
};

class ClosingPace : public ClosingQueryTest, public ::testing::WithParamInterface<ClosingCase> {};

TEST_P(ClosingPace, ASilentUnitIsAskedAtItsPaceUntilTheLimit)
{
    const ClosingCase& c = GetParam();
    sim::UnitConfig config;
    config.eraseTimeUs = 100'000;
    config.rebootTimeUs = 3'600'000'000; // its application never starts
    start(config, c.fast);
    ASSERT_TRUE(runThroughStep75());
    std::vector<int> queryTicks;
    int ticks = 0;
    while (form->job().SeqState != 0 && ticks < 5000) {
        const std::size_t before = writes.size();
        tick();
        ++ticks;
        for (std::size_t i = before; i < writes.size(); ++i)
            if (isQuery(writes[i]))
                queryTicks.push_back(ticks);
    }
    EXPECT_EQ(ticks, c.endTick);
    EXPECT_EQ(form->View.Label2.caption(), "Timed out waiting for SWR=");
    ASSERT_EQ(queryTicks.size(), static_cast<std::size_t>(c.queries));
    for (int i = 0; i < c.queries; ++i)
        ASSERT_EQ(queryTicks[static_cast<std::size_t>(i)], c.firstQueryTick + i * c.queryInterval) << "query " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(Paces, ClosingPace,
                         // Tick-paced: 90 ticks of re-boot, then 20
                         // queries of 1 + 100 ticks; step 99 on the tick after.
                         ::testing::Values(ClosingCase{"steps", false, 91, 101, 20, 2111},
                                           // Every half second from the second tick, never longer.
                                           ClosingCase{"fast", true, 2, 10, 210, 2102}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ClosingQueryTest, FastUploadVerifiesWithinASecondOfTheApplication)
{
    sim::UnitConfig config; // the unit's own erase and re-boot times
    const double eraseSeconds = config.eraseTimeUs / 1e6;
    const double rebootSeconds = config.rebootTimeUs / 1e6;
    start(config, true);
    const int64_t startedUs = link->nowUs();
    std::optional<int64_t> applicationUs;
    // Small line steps, so that replies arrive between ticks as on a cable.
    for (int i = 0; i < 20'000 && form->job().SeqState != 0; ++i) {
        clock.now += SequencerTickSeconds;
        for (int step = 0; step < SequencerTickUs / 100; ++step) {
            link->advance(100);
            if (!applicationUs && link->unit().stage() == sim::SimulatedUnit::Stage::Application)
                applicationUs = link->nowUs();
        }
        form->Timer1Timer();
    }
    ASSERT_EQ(form->job().SeqState, 0);
    ASSERT_EQ(jobs.results.size(), 1u);
    EXPECT_EQ(jobs.results[0].kind, JobEnd::Verified) << jobs.results[0].message;
    ASSERT_TRUE(applicationUs.has_value());
    const double afterApplication = (link->nowUs() - *applicationUs) / 1e6;
    EXPECT_LE(afterApplication, 1.0);
    // The records at the line's rate, the unit's own times and 1.5 s.
    const double lineSeconds = Records * (135 + 12) * 10.0 / Baud;
    const double whole = (link->nowUs() - startedUs) / 1e6;
    EXPECT_LE(whole, lineSeconds + eraseSeconds + rebootSeconds + 1.5)
        << "line " << lineSeconds << " s, after the application " << afterApplication << " s";
}

} // namespace
