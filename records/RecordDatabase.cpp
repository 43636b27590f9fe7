#include "records/RecordDatabase.h"

#include <libpq-fe.h>

#include <set>
#include <stdexcept>

namespace records {
namespace {

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// COPY's text format: a backslash, tab, line feed or carriage return in a
// value would end it or the row.
void appendCopyValue(std::string& row, const std::optional<std::string>& value)
{
    if (!value) {
        row += "\\N";
        return;
    }
    for (char c : *value) {
        switch (c) {
        case '\\': row += "\\\\"; break;
        case '\t': row += "\\t"; break;
        case '\n': row += "\\n"; break;
        case '\r': row += "\\r"; break;
        default: row += c;
        }
    }
}

} // namespace

struct RecordDatabase::Connection {
    PGconn* connection = nullptr;
    ~Connection() { PQfinish(connection); }

    std::string reason() const
    {
        // libpq's reason spans lines; a note is one.
        std::string text;
        for (const char* c = PQerrorMessage(connection); *c; ++c) {
            const bool space = *c == '\n' || *c == '\t' || *c == ' ';
            if (!space)
                text += *c;
            else if (!text.empty() && text.back() != ' ')
                text += ' ';
        }
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }

    Result run(const std::string& sql, ExecStatusType expected = PGRES_COMMAND_OK)
    {
        Result result(PQexec(connection, sql.c_str()));
        if (!result || PQresultStatus(result.get()) != expected)
            throw std::runtime_error("The record database refused a request: " + reason());
        return result;
    }
};

RecordDatabase::RecordDatabase(const std::string& url) : connection(std::make_unique<Connection>())
{
    // A database that is away is given up within seconds, unless the URL
    // asks for other patience.
    const char* keywords[] = {"connect_timeout", "dbname", nullptr};
    const char* values[] = {"10", url.c_str(), nullptr};
    connection->connection = PQconnectdbParams(keywords, values, 1);
    if (PQstatus(connection->connection) != CONNECTION_OK)
        throw std::runtime_error("Cannot reach the record database: " + connection->reason());
    connection->run("SET client_min_messages = warning");
    // Benches that start together create the schema once.
    connection->run("SELECT pg_advisory_lock(4711)", PGRES_TUPLES_OK);
    Result missing = connection->run("SELECT to_regclass('units') IS NULL", PGRES_TUPLES_OK);
    const bool create = std::string(PQgetvalue(missing.get(), 0, 0)) == "t";
    try {
        if (create)
            connection->run(recordSchema());
    } catch (...) {
        connection->run("SELECT pg_advisory_unlock(4711)", PGRES_TUPLES_OK);
        throw;
    }
    connection->run("SELECT pg_advisory_unlock(4711)", PGRES_TUPLES_OK);
}

RecordDatabase::~RecordDatabase() = default;

PushCount RecordDatabase::push(const std::vector<UnitRecord>& units)
{
    Connection& c = *connection;
    std::string columns;
    std::string excluded;
    for (const RecordColumn& column : recordColumns()) {
        columns += (columns.empty() ? "" : ", ") + std::string(column.column);
        excluded += (excluded.empty() ? "EXCLUDED." : ", EXCLUDED.") + std::string(column.column);
    }
    c.run("BEGIN");
    try {
        c.run("CREATE TEMP TABLE incoming (LIKE units INCLUDING DEFAULTS) ON COMMIT DROP");
        c.run("COPY incoming (" + columns + ") FROM STDIN", PGRES_COPY_IN);
        std::string chunk;
        auto flush = [&] {
            if (PQputCopyData(c.connection, chunk.data(), static_cast<int>(chunk.size())) != 1)
                throw std::runtime_error("The record database refused the records: " + c.reason());
            chunk.clear();
        };
        for (const UnitRecord& unit : units) {
            for (std::size_t i = 0; i < unit.values.size(); ++i) {
                if (i)
                    chunk += '\t';
                appendCopyValue(chunk, unit.values[i]);
            }
            chunk += '\n';
            if (chunk.size() > (1 << 20))
                flush();
        }
        if (!chunk.empty())
            flush();
        if (PQputCopyEnd(c.connection, nullptr) != 1)
            throw std::runtime_error("The record database refused the records: " + c.reason());
        Result copied(PQgetResult(c.connection));
        if (!copied || PQresultStatus(copied.get()) != PGRES_COMMAND_OK)
            throw std::runtime_error("The record database refused the records: " + c.reason());
        while (Result rest{PQgetResult(c.connection)}) {
        }
        // A unit's end replaces its started line; anything else it had
        // stays as it was.
        Result counted = c.run("WITH before AS (SELECT u.id, u.result FROM units u JOIN incoming i USING (id)), "
                               "written AS (INSERT INTO units (" + columns + ") SELECT " + columns +
                                   " FROM incoming ON CONFLICT (id) DO UPDATE SET (" + columns + ") = (" + excluded +
                                   ") WHERE units.result = 'started' AND EXCLUDED.result <> 'started' "
                                   "RETURNING id) "
                               "SELECT count(*) FILTER (WHERE b.id IS NULL), count(*) FILTER (WHERE b.id IS NOT NULL) "
                               "FROM written w LEFT JOIN before b USING (id)",
                               PGRES_TUPLES_OK);
        c.run("COMMIT");
        PushCount count;
        count.added = std::stoi(PQgetvalue(counted.get(), 0, 0));
        count.completed = std::stoi(PQgetvalue(counted.get(), 0, 1));
        count.known = static_cast<int>(units.size()) - count.added - count.completed;
        return count;
    } catch (...) {
        Result rollback(PQexec(c.connection, "ROLLBACK"));
        throw;
    }
}

std::vector<UnitRecord> RecordDatabase::load(std::optional<double> sinceSeconds, const std::string& serial,
                                             bool whole)
{
    static const std::set<std::string> counted = {"id",   "start_time", "end_time", "kind",     "station",
                                                  "port", "unit_serial", "result",  "message", "duration_seconds",
                                                  "resends"};
    std::string select;
    for (const RecordColumn& column : recordColumns()) {
        const std::string name = column.column;
        std::string expression = name + "::text";
        if (!whole && !counted.count(name))
            expression = "NULL";
        if (std::string(column.type) == "timestamptz")
            expression = "to_char(" + name + " AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')";
        select += (select.empty() ? "" : ", ") + expression;
    }
    const std::string since = sinceSeconds ? std::to_string(*sinceSeconds) : std::string();
    const char* values[] = {since.c_str(), serial.c_str()};
    // Both from the user: parameters, never part of the statement.
    Result rows(PQexecParams(connection->connection,
                             ("SELECT " + select +
                              " FROM units WHERE ($1 = '' OR start_time >= to_timestamp($1::double precision))"
                              " AND ($2 = '' OR unit_serial = $2) ORDER BY start_time")
                                 .c_str(),
                             2, nullptr, values, nullptr, nullptr, 0));
    if (!rows || PQresultStatus(rows.get()) != PGRES_TUPLES_OK)
        throw std::runtime_error("The record database refused a request: " + connection->reason());
    std::vector<UnitRecord> units;
    const int count = PQntuples(rows.get());
    units.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        UnitRecord unit;
        for (int j = 0; j < PQnfields(rows.get()); ++j)
            unit.values.push_back(PQgetisnull(rows.get(), i, j) ? std::nullopt
                                                                 : std::optional<std::string>(PQgetvalue(rows.get(), i, j)));
        unit.id = unit.text("id");
        unit.result = unit.text("result");
        units.push_back(std::move(unit));
    }
    return units;
}

} // namespace records
