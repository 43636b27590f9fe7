#pragma once
// What a preparation hands to the upload: the record file as read once, its
// records and its checksum. What is sent, verified and logged is this.

#include "firmware/UploadRecordFile.h"

#include <string>

struct PreparedUpload {
    // As the user chose or the job named it, for messages.
    std::string recordFile;
    firmware::RecordSnapshot records;

    int recordCount() const { return records.blockTotal(); }
    std::string checksum() const { return records.trailer(); }
};
