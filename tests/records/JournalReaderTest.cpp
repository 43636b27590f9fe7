// A bench's journal read as one record per unit: the end line stands for the
// unit, a unit that never ended keeps its started line, and lines that are no
// unit's record are named by their number.

#include "records/JournalReader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string IdA = "0b6f1f5e-4c47-4a55-9d1e-6c3f8f0f2a71";
const std::string IdB = "1c7a2e6f-5d58-4b66-8e2f-7d4a9a1a3b82";

std::string line(const std::string& id, const std::string& result, const std::string& extra = "")
{
    return "{\"id\":\"" + id + "\",\"start\":\"2026-12-13T09:14:02+01:00\",\"end\":\"" +
           (result == "started" ? "" : "2026-12-13T09:15:29+01:00") + "\",\"kind\":\"upload\",\"result\":\"" + result +
           "\"" + extra + "}\n";
}

std::string column(const records::UnitRecord& unit, const std::string& name)
{
    const auto& columns = records::recordColumns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].column == name)
            return unit.values[i].value_or("NULL");
    ADD_FAILURE() << "no column " << name;
    return {};
}

TEST(JournalReaderTest, OneRecordPerUnit)
{
    struct Case {
        const char* name;
        std::string journal;
        std::vector<std::string> results; // of the units, in order
    };
    for (const Case& c : {
             Case{"endReplacesStart", line(IdA, "started") + line(IdA, "verified"), {"verified"}},
             Case{"neverEnded", line(IdA, "started") + line(IdB, "time-out"), {"started", "time-out"}},
             // A started line after its end (a journal put together by hand)
             // does not undo the end.
             Case{"startAfterEnd", line(IdA, "verified") + line(IdA, "started"), {"verified"}},
             Case{"stationLinesAreNoUnits",
                  line(IdA, "verified") + "{\"kind\":\"station\",\"passed\":1}\n\n", {"verified"}},
         }) {
        SCOPED_TRACE(c.name);
        const records::JournalUnits read = records::readJournalText(c.journal);
        EXPECT_TRUE(read.refused.empty());
        std::vector<std::string> results;
        for (const auto& unit : read.units)
            results.push_back(unit.result);
        EXPECT_EQ(results, c.results);
    }
}

TEST(JournalReaderTest, LinesThatAreNoRecordAreNamed)
{
    const std::string journal = line(IdA, "verified") + "{\"id\":\"12\",\"result\":\"done\"}\n" +
                                "{\"id\":\"" + IdB + "\",\"resul\n" + line(IdB, "done", ",\"records\":\"many\"") +
                                "[1,2]\n";
    const records::JournalUnits read = records::readJournalText(journal);
    ASSERT_EQ(read.units.size(), 1u);
    ASSERT_EQ(read.refused.size(), 4u);
    EXPECT_EQ(read.refused[0], "2: \"id\" is not a UUID: \"12\"");
    EXPECT_EQ(read.refused[1].substr(0, 3), "3: ");
    EXPECT_EQ(read.refused[2], "4: \"records\" is not a number");
    EXPECT_EQ(read.refused[3], "5: not a JSON object");
}

// Journals of the release before have no station, phases or digest, and
// name the program's version "version".
TEST(JournalReaderTest, OlderJournalsReadWithDefaults)
{
    const records::JournalUnits read = records::readJournalText(line(IdA, "verified", ",\"version\":\"1.0\""));
    ASSERT_EQ(read.units.size(), 1u);
    const records::UnitRecord& unit = read.units[0];
    EXPECT_EQ(column(unit, "program_version"), "1.0");
    EXPECT_EQ(column(unit, "station"), "");
    EXPECT_EQ(column(unit, "phases"), "{}");
    EXPECT_EQ(column(unit, "warnings"), "[]");
    EXPECT_EQ(column(unit, "duration_seconds"), "NULL");
    const records::JournalUnits started = records::readJournalText(line(IdA, "started"));
    EXPECT_EQ(column(started.units.at(0), "end_time"), "NULL");
}

} // namespace
