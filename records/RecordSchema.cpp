#include "records/RecordDatabase.h"

namespace records {

const char* recordSchema()
{
    return R"SQL(
CREATE TABLE IF NOT EXISTS units (
    id uuid PRIMARY KEY,
    start_time timestamptz,
    end_time timestamptz,
    kind text NOT NULL DEFAULT '',
    station text NOT NULL DEFAULT '',
    operator text NOT NULL DEFAULT '',
    work_order text NOT NULL DEFAULT '',
    unit_serial text NOT NULL DEFAULT '',
    port text NOT NULL DEFAULT '',
    device text NOT NULL DEFAULT '',
    usb_serial text NOT NULL DEFAULT '',
    file text NOT NULL DEFAULT '',
    file_checksum text NOT NULL DEFAULT '',
    file_sha256 text NOT NULL DEFAULT '',
    records integer NOT NULL DEFAULT 0,
    unit_checksum text NOT NULL DEFAULT '',
    unit_version text NOT NULL DEFAULT '',
    result text NOT NULL DEFAULT '',
    message text NOT NULL DEFAULT '',
    duration_seconds double precision,
    resends integer NOT NULL DEFAULT 0,
    phases jsonb NOT NULL DEFAULT '{}',
    program_version text NOT NULL DEFAULT '',
    forced boolean NOT NULL DEFAULT false,
    warnings jsonb NOT NULL DEFAULT '[]'
);
CREATE INDEX IF NOT EXISTS units_unit_serial ON units (unit_serial) WHERE unit_serial <> '';
CREATE INDEX IF NOT EXISTS units_station_start ON units (station, start_time);
CREATE INDEX IF NOT EXISTS units_work_order ON units (work_order) WHERE work_order <> '';
CREATE INDEX IF NOT EXISTS units_result ON units (result);

-- A unit passed when its firmware is verified, written, or was already in it.
CREATE OR REPLACE VIEW unit_results AS
SELECT *, result IN ('verified', 'done', 'current') AS passed,
       row_number() OVER (PARTITION BY CASE WHEN unit_serial <> '' THEN unit_serial ELSE id::text END
                          ORDER BY start_time) = 1 AS first_try
FROM units WHERE result <> 'started';

CREATE OR REPLACE VIEW first_pass_yield AS
SELECT station, port, date_trunc('day', start_time) AS day, file_sha256,
       count(*) FILTER (WHERE first_try) AS units,
       count(*) FILTER (WHERE first_try AND passed) AS passed_first_time,
       round(100.0 * count(*) FILTER (WHERE first_try AND passed) / nullif(count(*) FILTER (WHERE first_try), 0), 1)
           AS first_pass_yield_percent
FROM unit_results GROUP BY station, port, day, file_sha256;

CREATE OR REPLACE VIEW units_per_hour AS
SELECT station, port, date_trunc('day', start_time) AS day, file_sha256,
       count(*) FILTER (WHERE passed) AS passed,
       round((count(*) FILTER (WHERE passed) /
              nullif(extract(epoch FROM max(end_time) - min(start_time)) / 3600, 0))::numeric, 1) AS passed_per_hour
FROM unit_results GROUP BY station, port, day, file_sha256;

CREATE OR REPLACE VIEW failures_by_cause AS
SELECT result, message, count(*) AS units, max(end_time) AS last_seen
FROM unit_results WHERE NOT passed GROUP BY result, message ORDER BY units DESC, last_seen DESC;

CREATE OR REPLACE VIEW unit_history AS
SELECT unit_serial, start_time, end_time, station, kind, file, file_sha256, unit_version, unit_checksum, result, message
FROM units WHERE unit_serial <> '' ORDER BY unit_serial, start_time;

-- The firmware each serial holds now: its latest passed record.
CREATE OR REPLACE VIEW unit_firmware AS
SELECT DISTINCT ON (unit_serial) unit_serial, end_time, station, file, file_sha256, unit_version, unit_checksum
FROM unit_results WHERE unit_serial <> '' AND passed ORDER BY unit_serial, end_time DESC;
)SQL";
}

} // namespace records
