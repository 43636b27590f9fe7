/*
 * Turns a table of cases into test runs. Each ExchangeCase holds a unit configuration, a Script of
 * Steps built by the small factory functions, and the memory bytes, counters and stage expected
 * afterwards. runExchange replays the script on a fresh UnitHarness. It checks each Expect or
 * ExpectNoise step against what the harness has collected since the previous take, then insists
 * nothing further was sent. It then checks memory, the counters that were given and the stage.
 * Scripts compose with operator+, so shared openings can be prefixed to per-case steps.
 */
#pragma once
// Tables of exchanges with a simulated unit: a script of what the PC sends,
// how long it waits and what the unit must have answered by then, followed
// by checks of the unit's memory and tally.

#include "UnitHarness.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace simtest {

struct Step {
    // One struct serves every kind, and each kind reads only its own fields: Send and Expect use
    // text and baud, Wait uses us, ExpectNoise uses min and max, and Jumpers keeps its flag in us
    // rather than in a field of its own.
    enum class Kind { Send, Wait, Expect, ExpectNoise, PowerCycle, Jumpers } kind;
    std::string text{};
    uint32_t baud = 0;
    int64_t us = 0;
    int64_t min = 0;
    int64_t max = 0;
};

using Script = std::vector<Step>;

inline Step send(std::string text, uint32_t baud)
{
    return {Step::Kind::Send, std::move(text), baud};
}
inline Step wait(int64_t us)
{
    return {Step::Kind::Wait, {}, 0, us};
}
inline Step waitMs(int64_t ms)
{
    // Virtual time is in microseconds, so waitMs(3000) waits 3,000,000 us.
    return wait(ms * 1000);
}
// Everything the unit sent since the previous expectation, all at baud.
inline Step expect(std::string text, uint32_t baud)
{
    return {Step::Kind::Expect, std::move(text), baud};
}
inline Step nothing()
{
    // Empty text means no bytes may have come. Noise bytes are not part of the text, so they still
    // pass, and with no bytes there is no rate to compare against baud 0.
    return expect("", 0);
}
inline Step noiseBetween(int64_t min, int64_t max)
{
    return {Step::Kind::ExpectNoise, {}, 0, 0, min, max};
}
inline Step powerCycle()
{
    return {Step::Kind::PowerCycle};
}
inline Step fitJumpers(bool fitted)
{
    // Stored in us as 1 or 0; runExchange reads it back with us != 0.
    return {Step::Kind::Jumpers, {}, 0, fitted ? 1 : 0};
}

inline Script operator+(Script first, const Script& second)
{
    // first is taken by value, so both operands stay untouched and a chain like a + b + c builds a
    // new script.
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

struct MemoryByte {
    enum class Where { Main, BootFlash, Loaded } where;
    uint32_t address;
    int value; // -1: not loaded
};

inline MemoryByte mainByte(uint32_t address, int value)
{
    return {MemoryByte::Where::Main, address, value};
}
inline MemoryByte flashByte(uint32_t address, int value)
{
    return {MemoryByte::Where::BootFlash, address, value};
}
inline MemoryByte loadedByte(uint32_t address, int value)
{
    return {MemoryByte::Where::Loaded, address, value};
}

struct Counts {
    // Each count is checked only when set; an unset one is ignored whatever the unit did.
    std::optional<uint64_t> records{};
    std::optional<uint64_t> resends{};
    std::optional<uint64_t> commands{};
    std::optional<uint64_t> faults{};
    std::optional<uint64_t> garbage{};
};

struct ExchangeCase {
    std::string name;
    sim::UnitConfig config{};
    Script script{};
    std::vector<MemoryByte> memory{};
    Counts counts{};
    std::optional<sim::SimulatedUnit::Stage> stage{};
};

// gtest prints a parameter through this, so failures show the case name instead of the raw bytes
// of its script.
inline void PrintTo(const ExchangeCase& c, std::ostream* os)
{
    *os << c.name;
}

inline std::string caseName(const testing::TestParamInfo<ExchangeCase>& test)
{
    // The name becomes the test's suffix, so within one table it must be unique and made of
    // letters, digits and underscores.
    return test.param.name;
}

inline void runExchange(const ExchangeCase& c)
{
    // Each case starts from a new unit at virtual time 0, so cases share no state.
    UnitHarness harness(c.config);
    for (std::size_t i = 0; i < c.script.size(); ++i) {
        const Step& step = c.script[i];
        // Steps are counted from 1, and the time is when the step starts.
        SCOPED_TRACE("step " + std::to_string(i + 1) + " at " + std::to_string(harness.now) + " us");
        switch (step.kind) {
        case Step::Kind::Send: harness.send(step.text, step.baud); break;
        case Step::Kind::Wait: harness.wait(step.us); break;
        case Step::Kind::Expect: {
            // take empties the collected output, so each expectation covers exactly what came
            // since the previous one.
            const UnitHarness::Taken taken = harness.take();
            EXPECT_EQ(taken.text, step.text);
            // Every byte in the run must have gone out at the expected rate.
            for (uint32_t rate : taken.rates)
                EXPECT_EQ(rate, step.baud);
            break;
        }
        case Step::Kind::ExpectNoise: {
            const UnitHarness::Taken taken = harness.take();
            EXPECT_GE(static_cast<int64_t>(taken.noise), step.min);
            EXPECT_LE(static_cast<int64_t>(taken.noise), step.max);
            break;
        }
        case Step::Kind::PowerCycle: harness.powerCycle(); break;
        case Step::Kind::Jumpers: harness.unit.setJumpers(step.us != 0); break;
        }
    }
    // There is no wait here, so only output already collected by the end of the last step counts.
    EXPECT_EQ(harness.take().text, "") << "the unit said more than the script expects";

    const sim::SimulatedUnit& unit = harness.unit;
    for (const MemoryByte& m : c.memory) {
        SCOPED_TRACE("address " + hexAddress(m.address));
        if (m.where == MemoryByte::Where::Main) {
            EXPECT_EQ(unit.mainMemory().at(m.address), m.value);
        } else if (m.where == MemoryByte::Where::BootFlash) {
            EXPECT_EQ(unit.bootFlash().at(m.address), m.value);
        } else {
            const auto found = unit.loadedMemory().find(m.address);
            // An address never loaded reads as -1, so loadedByte(a, -1) asserts that nothing
            // reached a.
            EXPECT_EQ(found == unit.loadedMemory().end() ? -1 : found->second, m.value);
        }
    }
    const sim::UnitCounters& counters = unit.counters();
    if (c.counts.records) {
        EXPECT_EQ(counters.recordsAccepted, *c.counts.records);
    }
    if (c.counts.resends) {
        EXPECT_EQ(counters.resendsAsked, *c.counts.resends);
    }
    if (c.counts.commands) {
        EXPECT_EQ(counters.bootstrapCommands, *c.counts.commands);
    }
    if (c.counts.faults) {
        EXPECT_EQ(counters.faultsInjected, *c.counts.faults);
    }
    if (c.counts.garbage) {
        EXPECT_EQ(counters.garbageBytes, *c.counts.garbage);
    }
    if (c.stage) {
        // Names are compared as strings so that a failure prints readable stage names.
        EXPECT_EQ(sim::stageName(unit.stage()), std::string(sim::stageName(*c.stage)));
    }
}

} // namespace simtest
