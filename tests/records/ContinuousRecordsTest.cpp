// A line's run with its records going to the database: units go on while the
// database is away, and every unit's record arrives once it is back. The
// command line and simulated units over pseudo-terminals.

#include "tests/support/ChildProcess.h"
#include "tests/support/JournalLines.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string serverDir()
{
    const char* dir = std::getenv("FLASHUPLOAD_TEST_SERVER");
    return dir ? dir : "";
}

void server(const char* action)
{
    const std::string command = std::string(PG_SERVER_SCRIPT) + " " + action + " " + serverDir();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

int rows(const std::string& url)
{
    PGconn* c = PQconnectdb(url.c_str());
    PGresult* r = PQexec(c, "SELECT count(*) FROM units");
    const int count = PQresultStatus(r) == PGRES_TUPLES_OK ? std::atoi(PQgetvalue(r, 0, 0)) : -1;
    PQclear(r);
    PQfinish(c);
    return count;
}

class ContinuousRecordsTest : public ::testing::Test {
protected:
    TempDir dir;

    std::unique_ptr<ChildProcess> startUnit(const std::string& link)
    {
        auto unit = std::make_unique<ChildProcess>(std::vector<std::string>{
            UNITSIM_PATH, "--link", dir.file(link), "--ready-file", dir.file(link + ".ready"), "--erase-ms", "100"});
        EXPECT_TRUE(unit->waitForOutput("ready on", 5000)) << unit->text();
        return unit;
    }

    size_t units() const { return dir.exists("bench.jsonl") ? journalEndLines(dir.read("bench.jsonl")).size() : 0; }

    // Waits, on the run's own output, until the journal holds count units.
    bool waitForUnits(ChildProcess& job, size_t count)
    {
        for (int i = 0; i < 300 && units() < count; ++i)
            job.waitForOutput("never printed", 100);
        return units() >= count;
    }
};

TEST_F(ContinuousRecordsTest, EveryUnitArrivesThoughTheDatabaseWasAwayMidRun)
{
    ASSERT_FALSE(serverDir().empty()) << "the tests' PostgreSQL server is not running (records_server_start)";
    std::ifstream urlFile(serverDir() + "/url");
    std::string url;
    std::getline(urlFile, url);
    auto first = startUnit("unitA");
    auto second = startUnit("unitB");
    // Small Intel HEX firmware: one record's worth of data.
    dir.write("fw.h86", ":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n");
    ChildProcess::Options options;
    options.separateErrors = true;
    ChildProcess job({CLI_PATH, "upload", "--continuous", "--fast", "--home", dir.path(), "--log",
                      dir.file("bench.jsonl"), "--records", url, "--station-name", "line-1", "--port",
                      dir.file("unitA"), "--port", dir.file("unitB"), dir.file("fw.h86")},
                     options);
    ASSERT_TRUE(waitForUnits(job, 2)) << job.text() << job.errors();

    server("halt");
    first->signal(SIGUSR1);
    second->signal(SIGUSR1);
    ASSERT_TRUE(waitForUnits(job, 4)) << job.text() << job.errors();
    server("resume");
    first->signal(SIGUSR1);
    ASSERT_TRUE(waitForUnits(job, 5)) << job.text() << job.errors();

    job.signal(SIGINT);
    job.wait(30'000);
    // The last try at the end sends whatever had to wait.
    EXPECT_EQ(job.errors().find("waiting for the database"), std::string::npos) << job.errors();
    EXPECT_EQ(rows(url), 5) << dir.read("bench.jsonl");
}

} // namespace
