/*
 * Table tests for the upload report's text helpers: the tick-paced and fast-transfer estimates by
 * baud rate and block count, the rounding of quarter minutes into words, and the elapsed-time
 * text. Each row is checked alone, and its inputs are streamed on failure to name the row.
 */
#include "jobs/upload/UploadReport.h"

#include <gtest/gtest.h>

namespace {

TEST(Estimate, FollowsRateAndSize)
{
    struct Case {
        uint16_t baud;
        int blocks;
        const char* text;
    };
    for (Case c : {Case{38400, 0, " less than 1 minute"}, Case{38400, 100, " less than 1 minute"},
                   Case{38400, 1000, " about 1 minute"}, Case{38400, 2000, " about 2.3 minutes"},
                   Case{57600, 2000, " about 2 minutes"}, Case{14400, 100, " less than 1 minute"},
                   Case{14400, 1000, " about 3 minutes"}, Case{9600, 32768, " about 67 minutes"},
                   Case{1200, 32768, " about 340 minutes"}, Case{38400, 32768, " about 37 minutes"}}) {
        EXPECT_EQ(EstimateText(c.baud, c.blocks), c.text) << c.baud << " " << c.blocks;
    }
}

TEST(Estimate, FastTransferFollowsTheLine)
{
    // A record one way and the unit's request the other, 10 bits a byte, the
    // unit's turnaround, and the erase, re-boot and queries around them.
    struct Case {
        uint16_t baud;
        int blocks;
        const char* text;
    };
    for (Case c : {Case{38400, 1000, " less than 1 minute"}, Case{57600, 2100, " about 1 minute"},
                   Case{9600, 2000, " about 5.3 minutes"}, Case{38400, 32768, " about 22 minutes"}}) {
        EXPECT_EQ(FastEstimateText(c.baud, c.blocks), c.text) << c.baud << " " << c.blocks;
    }
}

TEST(Estimate, QuarterMinuteBoundaries)
{
    // At 57600 baud Q = round(blocks * 2 / 487): 243 blocks give Q 1, ...
    struct Case {
        int blocks;
        const char* text;
    };
    // Worked numbers: 852 blocks give 1704 / 487 ≈ 3.499, which rounds to 3 quarters, so "less
    // than 1 minute". 853 blocks give 1706 / 487 ≈ 3.503, which rounds to 4, so "about 1 minute".
    for (Case c : {Case{852, " less than 1 minute"},    // Q 3
                   Case{853, " about 1 minute"},        // Q 4
                   Case{1339, " about 1 minute"},       // Q 5
                   Case{1340, " about 1.5 minutes"}}) { // Q 6
        EXPECT_EQ(EstimateText(57600, c.blocks), c.text) << c.blocks;
    }
}

TEST(Estimate, TwoSignificantDigitsWithHalvesUp)
{
    struct Case {
        long long quarters;
        const char* text;
    };
    // Worked numbers: 9 quarters are 2.25 minutes, shown "2.3". 42 quarters are 10.5, shown "11".
    // 500 quarters are 125, shown "130". 41 quarters are 10.25, which keeps two digits as "10".
    for (Case c :
         {Case{6, "1.5"}, Case{7, "1.8"}, Case{8, "2"}, Case{9, "2.3"}, Case{39, "9.8"}, Case{40, "10"}, Case{41, "10"},
          Case{42, "11"}, Case{399, "100"}, Case{493, "120"}, Case{500, "130"}, Case{4001, "1000"}}) {
        EXPECT_EQ(MinutesText(c.quarters), c.text) << c.quarters;
    }
}

TEST(Elapsed, MinutesAndSecondsOrUnavailable)
{
    struct Case {
        double start, now;
        const char* text;
    };
    // 109.7 − 100 truncates to "00:09". A "now" before the start or equal to it gives
    // "unavailable".
    for (Case c : {Case{100, 109.7, "00:09"}, Case{100, 160, "01:00"}, Case{100, 255, "02:35"}, Case{0, 3900, "65:00"},
                   Case{86340, 30, "unavailable"}, Case{500, 500, "unavailable"}}) {
        EXPECT_EQ(ElapsedText(c.start, c.now), c.text) << c.start << " " << c.now;
    }
}

} // namespace
