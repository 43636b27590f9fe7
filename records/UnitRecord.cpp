#include "records/UnitRecord.h"

namespace records {

const std::vector<RecordColumn>& recordColumns()
{
    static const std::vector<RecordColumn> columns = {
        {"id", "id", "uuid"},
        {"start_time", "start", "timestamptz"},
        {"end_time", "end", "timestamptz"},
        {"kind", "kind", "text"},
        {"station", "station", "text"},
        {"operator", "operator", "text"},
        {"work_order", "workOrder", "text"},
        {"unit_serial", "unitSerial", "text"},
        {"port", "port", "text"},
        {"device", "device", "text"},
        {"usb_serial", "usbSerial", "text"},
        {"file", "file", "text"},
        {"file_checksum", "fileChecksum", "text"},
        {"file_sha256", "fileSha256", "text"},
        {"records", "records", "integer"},
        {"unit_checksum", "unitChecksum", "text"},
        {"unit_version", "unitVersion", "text"},
        {"result", "result", "text"},
        {"message", "message", "text"},
        {"duration_seconds", "durationSeconds", "double precision"},
        {"resends", "resends", "integer"},
        {"phases", "phases", "jsonb"},
        {"program_version", "programVersion", "text"},
        {"forced", "forced", "boolean"},
        {"warnings", "warnings", "jsonb"},
    };
    return columns;
}

std::string UnitRecord::text(const std::string& column) const
{
    const auto& columns = recordColumns();
    for (std::size_t i = 0; i < columns.size() && i < values.size(); ++i)
        if (columns[i].column == column)
            return values[i].value_or("");
    return {};
}

} // namespace records
