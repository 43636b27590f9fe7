// What the unit keeps: a whole image uploaded into an erased unit answers
// the checksum query with the image file's own trailer, and the summary
// reports the job.

#include "UploadScripts.h"

#include <cstdio>
#include <random>

namespace simtest {
namespace {

TEST(UnitMemory, WholeImageAnswersWithTheFileTrailer)
{
    // A sparse image as the PC would build it: 0xFF where there is nothing.
    std::vector<uint8_t> image(sim::kMainMemorySize, 0xFF);
    std::mt19937 random(42);
    std::vector<uint32_t> blocks;
    for (int i = 0; i < 40; ++i)
        blocks.push_back(static_cast<uint32_t>(random() % (sim::kMainMemorySize / 128)) * 128);
    blocks.push_back(0);
    blocks.push_back(sim::kMainMemorySize - 128);
    for (uint32_t base : blocks)
        for (uint32_t i = 0; i < 128; ++i)
            image[base + i] = static_cast<uint8_t>(random());

    unsigned imageSum = 0;
    for (uint8_t b : image)
        imageSum += b;
    char trailer[8];
    std::snprintf(trailer, sizeof trailer, "%04X", imageSum % 65536);

    UnitHarness harness({.rebootTimeUs = 100'000});
    harness.send("U", k38400);
    harness.send("GO\r", k38400);
    harness.wait(1'500'000);
    for (uint32_t block = 0; block < image.size(); block += 128) {
        if (std::all_of(image.begin() + block, image.begin() + block + 128, [](uint8_t b) { return b == 0xFF; }))
            continue;
        harness.send(recordWithText(hexAddress(block), std::string(image.begin() + block, image.begin() + block + 128)),
                     k38400);
    }
    harness.send(kDone, k38400);
    harness.wait(100'000);
    harness.take();
    harness.send("<0000/FCS?\r", k9600);

    EXPECT_EQ(harness.take().text, std::string(">0000/FCS=Boot:5A3C Main:") + trailer + "\r\n");
    const std::span<const uint8_t> memory = harness.unit.mainMemory().contents();
    EXPECT_TRUE(std::equal(memory.begin(), memory.end(), image.begin()));
    EXPECT_EQ(harness.unit.counters().resendsAsked, 0u);
}

TEST(UnitMemory, SummaryReportsTheJob)
{
    UnitHarness harness({.corruptEveryRecord = 2});
    for (const Step& step : startUpload(k38400))
        if (step.kind == Step::Kind::Send)
            harness.send(step.text, step.baud);
        else if (step.kind == Step::Kind::Wait)
            harness.wait(step.us);
    harness.send(record(0x000000, 0), k38400);
    harness.send(record(0x000080, 0), k38400);
    harness.send(record(0x000080, 0), k38400);

    const std::string json = harness.unit.summaryJson();
    for (const char* field :
         {"\"jumpers\": false", "\"stage\": \"boot-block\"", "\"phase\": \"await-record\"", "\"recordsAccepted\": 2",
          "\"resendsAsked\": 1", "\"bootstrapCommands\": 0", "\"faultsInjected\": 1",
          // Erased memory sums to 0; each block of 0..127 adds 8128 - 128 x 0xFF.
          "\"memoryChecksum\": \"4080\""})
        EXPECT_NE(json.find(field), std::string::npos) << field << " missing in\n" << json;
}

} // namespace
} // namespace simtest
