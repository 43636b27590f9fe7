// The quality engineer's figures, against counts made by hand: units,
// passed, first-pass yield (a serial's first record only), passed per hour,
// unit times, resends, failures ranked by cause, and one unit's history.

#include "records/IsoTime.h"
#include "records/JournalReader.h"
#include "records/UnitReport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int idCounter = 0;

std::string unit(const std::string& station, const std::string& port, const std::string& serial,
                 const std::string& start, const std::string& end, const std::string& result,
                 const std::string& message, double seconds, int resends, const std::string& kind = "upload")
{
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", ++idCounter);
    return std::string("{\"id\":\"") + id + "\",\"start\":\"" + start + "\",\"end\":\"" + end + "\",\"kind\":\"" +
           kind + "\",\"station\":\"" + station + "\",\"unitSerial\":\"" + serial + "\",\"port\":\"" + port +
           "\",\"file\":\"fw.h86\",\"fileChecksum\":\"388D\",\"fileSha256\":\"abcdef0123456789\",\"unitVersion\":\"1.01\",\"result\":\"" +
           result + "\",\"message\":\"" + message + "\",\"durationSeconds\":" + std::to_string(seconds) +
           ",\"resends\":" + std::to_string(resends) + "}\n";
}

// Bench A port 1: SN1 fails then passes, SN2 passes, over one hour.
// Bench B port 2: a time-out twice, a lost port, a check; a unit started and
// never ended, and one before the report's day.
const std::string Journal =
    unit("A", "1", "SN1", "2026-12-14T08:00:00Z", "2026-12-14T08:01:00Z", "time-out",
         "Timed out waiting for response", 60, 2) +
    unit("A", "1", "SN1", "2026-12-14T08:10:00Z", "2026-12-14T08:11:30Z", "verified", "Checksums match", 90, 1) +
    unit("A", "1", "SN2", "2026-12-14T08:30:00+01:00", "2026-12-14T09:00:00+01:00", "verified", "Checksums match",
         120, 0) +
    unit("B", "2", "", "2026-12-14T10:00:00Z", "2026-12-14T10:01:00Z", "time-out", "Timed out waiting for response",
         60, 0) +
    unit("B", "2", "", "2026-12-14T10:05:00Z", "2026-12-14T10:06:00Z", "time-out", "Timed out waiting for response",
         60, 0) +
    unit("B", "2", "", "2026-12-14T10:10:00Z", "2026-12-14T10:10:30Z", "port lost", "Port 2 was lost", 30, 0) +
    unit("B", "2", "SN9", "2026-12-14T10:20:00Z", "2026-12-14T10:20:10Z", "done", "Software version 1.01", 10, 0,
         "check") +
    unit("B", "2", "SN7", "2026-12-14T10:30:00Z", "", "started", "", 0, 0) +
    unit("A", "1", "SN0", "2026-12-13T23:00:00Z", "2026-12-13T23:01:00Z", "verified", "Checksums match", 60, 0);

TEST(UnitReportTest, FiguresMatchCountsMadeByHand)
{
    const records::JournalUnits read = records::readJournalText(Journal);
    ASSERT_TRUE(read.refused.empty());
    const records::UnitReport report = records::makeReport(read.units, records::isoSeconds("2026-12-14"));
    ASSERT_EQ(report.rows.size(), 3u);
    struct Expected {
        const char* station;
        int units, passed, firstTries, passedFirst;
        double perHour, mean, slowest;
        int resends;
    };
    // A: 3 records; SN1's second try is no first try; 2 passed from 07:30
    // (SN2's +01:00 times are 07:30 to 08:00 UTC) to 08:11:30.
    // B: 4 records, 4 units, 1 passed (the check) from 10:00 to 10:20:10.
    // All: 7 records, 430 s of units, 3 passed from 07:30 to 10:20:10.
    const Expected expected[] = {
        {"A", 3, 2, 2, 1, 2 / (41.5 / 60), 90, 120, 3},
        {"B", 4, 1, 4, 1, 1 / (20 / 60.0 + 10 / 3600.0), 40, 60, 0},
        {"All", 7, 3, 6, 2, 3 / (170 / 60.0 + 10 / 3600.0), 430 / 7.0, 120, 3},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const records::ReportRow& row = report.rows[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.station);
        EXPECT_EQ(row.station, e.station);
        EXPECT_EQ(row.units, e.units);
        EXPECT_EQ(row.passed, e.passed);
        EXPECT_EQ(row.firstTries, e.firstTries);
        EXPECT_EQ(row.passedFirst, e.passedFirst);
        EXPECT_NEAR(row.meanSeconds, e.mean, 1e-9);
        EXPECT_NEAR(row.passedPerHour, e.perHour, 1e-9);
        EXPECT_NEAR(row.slowestSeconds, e.slowest, 1e-9);
        EXPECT_EQ(row.resends, e.resends);
    }
    ASSERT_EQ(report.failures.size(), 2u);
    EXPECT_EQ(report.failures[0].message, "Timed out waiting for response");
    EXPECT_EQ(report.failures[0].units, 3);
    EXPECT_EQ(report.failures[1].result, "port lost");
    EXPECT_EQ(report.failures[1].units, 1);
    const std::string text = records::reportText(report);
    EXPECT_NE(text.find("     3  time-out: Timed out waiting for response\n"), std::string::npos) << text;
}

TEST(UnitReportTest, PassedPerHourSpansTheFirstStartToTheLastEnd)
{
    const records::JournalUnits read = records::readJournalText(
        unit("A", "1", "", "2026-12-14T08:00:00Z", "2026-12-14T08:30:00Z", "verified", "", 1, 0) +
        unit("A", "1", "", "2026-12-14T08:30:00Z", "2026-12-14T10:00:00Z", "verified", "", 1, 0));
    const records::UnitReport report = records::makeReport(read.units);
    EXPECT_NEAR(report.rows[0].passedPerHour, 1.0, 1e-9);
}

TEST(UnitReportTest, AUnitsHistoryAndWhatItHolds)
{
    const records::JournalUnits read = records::readJournalText(Journal);
    EXPECT_EQ(records::unitHistoryText(read.units, "SN1"),
              "Unit SN1:\n"
              "  2026-12-14T08:00:00Z  A  upload  fw.h86 (abcdef012345)  version 1.01  time-out: Timed out waiting for "
              "response\n"
              "  2026-12-14T08:10:00Z  A  upload  fw.h86 (abcdef012345)  version 1.01  verified: Checksums match\n"
              "Holds fw.h86 (abcdef012345, checksum 388D) since 2026-12-14T08:11:30Z\n");
    EXPECT_EQ(records::unitHistoryText(read.units, "SN404"), "No record of unit SN404\n");
}

TEST(IsoTimeTest, OffsetsAndDates)
{
    EXPECT_EQ(records::isoSeconds("1970-01-01T00:00:00Z"), 0.0);
    EXPECT_EQ(records::isoSeconds("2026-12-13T09:14:02+01:00"), records::isoSeconds("2026-12-13T08:14:02Z"));
    EXPECT_EQ(records::isoSeconds("2026-12-13T08:14:02+00"), records::isoSeconds("2026-12-13T08:14:02Z"));
    EXPECT_EQ(records::isoSeconds("2026-12-13"), records::isoSeconds("2026-12-13T00:00:00Z"));
    for (const char* bad : {"", "2026-13-01", "2026-12-13T08:14", "yesterday", "2026-12-13T08:14:02"})
        EXPECT_FALSE(records::isoSeconds(bad)) << bad;
}

} // namespace
