// Units into the factory's database, on a PostgreSQL server of the tests'
// own: sent twice and stored once, a started unit completed by its end,
// every field in its column, and a database that is away or a password on
// the command line refused with a message that names no secret.

#include "cli/RecordsCommand.h"
#include "jobs/JobLog.h"
#include "records/JournalReader.h"
#include "records/JournalSender.h"
#include "records/RecordDatabase.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

std::string serverUrl()
{
    const char* dir = std::getenv("FLASHUPLOAD_TEST_SERVER");
    if (!dir)
        return {};
    std::ifstream file(std::string(dir) + "/url");
    std::string url;
    std::getline(file, url);
    return url;
}

// One database per test, made on the tests' server and dropped after.
class RecordDatabaseTest : public ::testing::Test {
protected:
    TempDir home;
    std::string url;

    void SetUp() override
    {
        const std::string server = serverUrl();
        ASSERT_FALSE(server.empty()) << "the tests' PostgreSQL server is not running (records_server_start)";
        name = "t_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        admin(server, "DROP DATABASE IF EXISTS " + name);
        admin(server, "CREATE DATABASE " + name);
        url = server;
        url.replace(url.find("/postgres?"), 10, "/" + name + "?");
    }

    static void admin(const std::string& url, const std::string& sql)
    {
        PGconn* c = PQconnectdb(url.c_str());
        ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
        PGresult* r = PQexec(c, sql.c_str());
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
        PQclear(r);
        PQfinish(c);
    }

    // The rows of a query, as text, columns joined by '|'.
    std::vector<std::string> query(const std::string& sql) const
    {
        std::vector<std::string> rows;
        PGconn* c = PQconnectdb(url.c_str());
        PGresult* r = PQexec(c, sql.c_str());
        EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(c) << sql;
        for (int i = 0; i < PQntuples(r); ++i) {
            std::string row;
            for (int j = 0; j < PQnfields(r); ++j)
                row += (j ? "|" : "") + std::string(PQgetisnull(r, i, j) ? "NULL" : PQgetvalue(r, i, j));
            rows.push_back(row);
        }
        PQclear(r);
        PQfinish(c);
        return rows;
    }

    struct Pushed {
        int status;
        std::string out;
        std::string errors;
    };
    Pushed push(const std::string& journal, const std::string& to = {})
    {
        home.write("journal.jsonl", journal);
        std::ostringstream out;
        std::ostringstream errors;
        const int status = pushRecords(home.file("journal.jsonl"), to.empty() ? url : to, out, errors);
        return {status, out.str(), errors.str()};
    }

    static std::string unitLine(const std::string& id, bool started, const std::string& serial = "")
    {
        JobLogEntry e;
        e.id = id;
        e.started = started;
        e.start = "2026-12-13T09:14:02+01:00";
        e.end = started ? "" : "2026-12-13T09:15:29+01:00";
        e.kind = "upload";
        e.tags = {"line2-bench3", "A. Operator", "WO-1234", serial};
        e.port = "1";
        e.device = "/dev/ttyUSB0";
        e.usbSerial = "A10K1234";
        e.file = "/srv/fw/fw\tone.h86";
        e.fileChecksum = "388D";
        e.fileSha256 = std::string(64, 'a');
        e.records = 2100;
        e.unitChecksum = "388D";
        e.unitVersion = "1.01";
        e.result = JobEnd::Verified;
        e.message = "Checksums match";
        e.durationSeconds = 87.2;
        e.resends = 3;
        e.phases = {{"handshake", 0.4}, {"transfer", 74.8}};
        e.programVersion = "1.0";
        e.warnings = {"data written over at 0x100"};
        e.forced = true;
        return JobLogLine(e);
    }

    std::string name;
};

const std::string IdA = "0b6f1f5e-4c47-4a55-9d1e-6c3f8f0f2a71";
const std::string IdB = "1c7a2e6f-5d58-4b66-8e2f-7d4a9a1a3b82";
const std::string IdC = "2d8b3f70-6e69-4c77-9f30-8e5bab2b4c93";

TEST_F(RecordDatabaseTest, AJournalSentTwiceIsStoredOnce)
{
    const std::string journal = unitLine(IdA, false) + unitLine(IdB, true) + unitLine(IdB, false) + unitLine(IdC, true);
    const Pushed first = push(journal);
    EXPECT_EQ(first.status, 0) << first.errors;
    EXPECT_EQ(first.out, "3 units in " + home.file("journal.jsonl") + ": 3 new, 0 completed, 0 already in the database\n");
    const Pushed again = push(journal);
    EXPECT_EQ(again.status, 0) << again.errors;
    EXPECT_EQ(again.out,
              "3 units in " + home.file("journal.jsonl") + ": 0 new, 0 completed, 3 already in the database\n");
    EXPECT_EQ(query("SELECT id, result FROM units ORDER BY id"),
              (std::vector<std::string>{IdA + "|verified", IdB + "|verified", IdC + "|started"}));
}

// A bench that sent a unit's start (it was killed, or the journal was sent
// mid-run) sends the end later: the end replaces it, and nothing else does.
TEST_F(RecordDatabaseTest, AStartedUnitIsCompletedByItsEnd)
{
    EXPECT_EQ(push(unitLine(IdA, true)).status, 0);
    const Pushed ended = push(unitLine(IdA, false));
    EXPECT_EQ(ended.out, "1 units in " + home.file("journal.jsonl") + ": 0 new, 1 completed, 0 already in the database\n");
    EXPECT_EQ(query("SELECT result, end_time IS NOT NULL FROM units"), std::vector<std::string>{"verified|t"});
    // An old journal with the start alone does not undo the end.
    push(unitLine(IdA, true));
    EXPECT_EQ(query("SELECT result FROM units"), std::vector<std::string>{"verified"});
}

TEST_F(RecordDatabaseTest, EveryFieldHasItsColumn)
{
    ASSERT_EQ(push(unitLine(IdA, false, "SN4711")).status, 0);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"id", IdA},
        {"start_time = '2026-12-13T08:14:02Z'", "t"},
        {"end_time - start_time", "00:01:27"},
        {"kind", "upload"},
        {"station", "line2-bench3"},
        {"operator", "A. Operator"},
        {"work_order", "WO-1234"},
        {"unit_serial", "SN4711"},
        {"port", "1"},
        {"device", "/dev/ttyUSB0"},
        {"usb_serial", "A10K1234"},
        {"file", "/srv/fw/fw\tone.h86"},
        {"file_checksum", "388D"},
        {"file_sha256", std::string(64, 'a')},
        {"records", "2100"},
        {"unit_checksum", "388D"},
        {"unit_version", "1.01"},
        {"result", "verified"},
        {"message", "Checksums match"},
        {"duration_seconds", "87.2"},
        {"resends", "3"},
        {"phases->>'transfer'", "74.8"},
        {"phases->>'handshake'", "0.4"},
        {"program_version", "1.0"},
        {"forced", "t"},
        {"warnings->>0", "data written over at 0x100"},
    };
    for (const auto& [column, value] : expected)
        EXPECT_EQ(query("SELECT " + column + " FROM units"), std::vector<std::string>{value}) << column;
    // The views answer from it: one unit, passed the first time.
    EXPECT_EQ(query("SELECT units, passed_first_time FROM first_pass_yield"), std::vector<std::string>{"1|1"});
    EXPECT_EQ(query("SELECT unit_serial, unit_version FROM unit_firmware"), std::vector<std::string>{"SN4711|1.01"});
}

TEST_F(RecordDatabaseTest, ADatabaseAwayOrAPasswordInTheUrlIsRefusedWithoutTheSecret)
{
    const Pushed away = push(unitLine(IdA, false), "postgresql:///none?host=" + home.path() + "nowhere");
    EXPECT_EQ(away.status, 2);
    EXPECT_NE(away.errors.find("Cannot reach the record database"), std::string::npos) << away.errors;
    for (const std::string to : {"postgresql://bench:s3cret@localhost/records", "host=localhost password=s3cret"}) {
        const Pushed refused = push(unitLine(IdA, false), to);
        EXPECT_EQ(refused.status, 2) << to;
        EXPECT_NE(refused.errors.find("the URL holds a password"), std::string::npos) << refused.errors;
        EXPECT_EQ((refused.out + refused.errors).find("s3cret"), std::string::npos);
    }
    EXPECT_EQ(query("SELECT to_regclass('units') IS NULL"), std::vector<std::string>{"t"});
}

// The figures are the same whether they come from the journal or from the
// database it was sent to.
TEST_F(RecordDatabaseTest, AReportFromTheDatabaseMatchesTheJournals)
{
    std::string failed = unitLine(IdB, false, "SN1");
    failed.replace(failed.find("\"verified\""), 10, "\"time-out\"");
    failed.replace(failed.find("Checksums match"), 15, "Timed out waiting for response");
    const std::string journal = failed + unitLine(IdA, false, "SN1") + unitLine(IdC, true, "SN2");
    ASSERT_EQ(push(journal).status, 0);
    for (const bool json : {false, true}) {
        std::ostringstream fromJournal, fromDatabase, errors;
        EXPECT_EQ(reportRecords({home.file("journal.jsonl")}, std::nullopt, std::nullopt, json, fromJournal, errors), 0);
        EXPECT_EQ(reportRecords({}, url, std::nullopt, json, fromDatabase, errors), 0) << errors.str();
        EXPECT_EQ(fromDatabase.str(), fromJournal.str());
        if (!json) {
            EXPECT_NE(fromJournal.str().find("     1  time-out: Timed out waiting for response"), std::string::npos)
                << fromJournal.str();
        }
    }
    std::ostringstream history, errors;
    EXPECT_EQ(showUnitHistory("SN1", {}, url, history, errors), 0);
    EXPECT_NE(history.str().find("Holds /srv/fw/fw\tone.h86 (aaaaaaaaaaaa, checksum 388D) since 2026-12-13T08:15:29Z"),
              std::string::npos)
        << history.str();
}

TEST_F(RecordDatabaseTest, LinesThatAreNoRecordAreNamedAndTheRestSent)
{
    const Pushed pushed = push(unitLine(IdA, false) + "not json\n");
    EXPECT_EQ(pushed.status, 1);
    EXPECT_NE(pushed.errors.find("journal.jsonl line 2: "), std::string::npos) << pushed.errors;
    EXPECT_EQ(query("SELECT count(*) FROM units"), std::vector<std::string>{"1"});
}

} // namespace

namespace {

// The bench's sender: what the journal gains goes, what the database could
// not take waits and goes when it is back, and a bench that restarts sends
// what it had not. Tried by hand (sendNow) instead of its thread.
class JournalSenderTest : public RecordDatabaseTest {
protected:
    void server(const char* action)
    {
        const std::string command =
            std::string(PG_SERVER_SCRIPT) + " " + action + " " + std::getenv("FLASHUPLOAD_TEST_SERVER");
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    void append(const std::string& text)
    {
        std::ofstream(home.file("uploads.jsonl"), std::ios::app) << text;
    }
    int rows() const { return std::stoi(query("SELECT count(*) FROM units").at(0)); }
};

TEST_F(JournalSenderTest, UnitsWaitWhileTheDatabaseIsAwayAndGoWhenItIsBack)
{
    records::JournalSender sender(home.file("uploads.jsonl"), url, records::JournalSender::Mode::OnDemand);
    append(unitLine(IdA, true));
    EXPECT_TRUE(sender.sendNow());
    append(unitLine(IdA, false));
    // A line still being written waits for its end.
    append(unitLine(IdB, false).substr(0, 40));
    EXPECT_TRUE(sender.sendNow());
    EXPECT_EQ(query("SELECT result FROM units"), std::vector<std::string>{"verified"});

    server("halt");
    append(unitLine(IdB, false).substr(40) + unitLine(IdC, false));
    EXPECT_FALSE(sender.sendNow());
    EXPECT_EQ(sender.waiting(), 2);
    EXPECT_EQ(records::waitingNote(sender.waiting()), "2 records waiting for the database");
    EXPECT_NE(sender.failure().find("Cannot reach the record database"), std::string::npos) << sender.failure();
    server("resume");
    EXPECT_TRUE(sender.sendNow());
    EXPECT_EQ(sender.waiting(), 0);
    EXPECT_EQ(rows(), 3);
}

TEST_F(JournalSenderTest, ABenchThatRestartsSendsWhatItHadNot)
{
    append(unitLine(IdA, false));
    {
        records::JournalSender first(home.file("uploads.jsonl"), url, records::JournalSender::Mode::OnDemand);
        EXPECT_TRUE(first.sendNow());
        server("halt");
        append(unitLine(IdB, false));
        EXPECT_EQ(first.finish(), 1);
    }
    server("resume");
    records::JournalSender next(home.file("uploads.jsonl"), url, records::JournalSender::Mode::OnDemand);
    EXPECT_TRUE(next.sendNow());
    EXPECT_EQ(rows(), 2);
    // What was sent is not read again: the journal's start may be gone.
    std::filesystem::resize_file(home.file("uploads.jsonl"), std::filesystem::file_size(home.file("uploads.jsonl")));
    append(unitLine(IdC, false));
    EXPECT_TRUE(next.sendNow());
    EXPECT_EQ(rows(), 3);
}

} // namespace
