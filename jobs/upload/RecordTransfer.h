#pragma once
// The records of the boot-block upload: each one as the unit asks for it,
// the same one again when the request is doubtful or the unit is silent.
// One object per upload, one tick at a time; with fast transfer a request
// is also taken as soon as it arrives. It says how it ended and keeps its
// figures; what follows is its owner's.

#include "firmware/UploadRecordFile.h"
#include "jobs/JobEvents.h"
#include "jobs/link/ReplyWait.h"
#include "jobs/prepare/PreparedUpload.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class JobContext;

class RecordTransfer {
public:
    enum class Outcome {
        Going,
        AllSent,    // the unit asked for more after the last record
        UnitFailed, // the unit reported that the upload failed
        GaveOut,    // the unit stopped answering, or would not stop asking: endKind(), message()
        Ended,      // the records could not be read: the job has ended
    };

    // secondsAfter: what the job still does after the last record, for the
    // time left.
    RecordTransfer(JobContext& job, std::shared_ptr<const PreparedUpload> prepared, bool fast, double secondsAfter);

    // Steps 66 (start), 67 (wait for a request) and 999 (send again).
    Outcome tick();
    int16_t step() const { return current; }
    // Fast transfer: the unit's request is taken as soon as it is whole.
    bool waitsForRequest() const { return fast && current == 67; }
    Outcome takeRequest();
    // A pace chosen while the upload runs holds from the next record.
    void setFast(bool on) { fast = on; }
    // An interrupted upload keeps its figures but none of its records.
    void dropRecords() { prepared.reset(); }

    int sent() const { return blocksSent; }
    int resent() const { return resends; }
    JobEnd endKind() const { return gaveOutAs; }
    const std::string& message() const { return said; }
    // What goes out as the record; before the first one it belongs to no one.
    std::array<uint8_t, firmware::RecordSize>& record() { return blockRecord; }

private:
    Outcome start();
    Outcome awaitRequest();
    Outcome resend();
    Outcome answer(const std::string& request);
    Outcome gaveOut(JobEnd kind, std::string message);
    // The wait for the next request once a record went; a record that could
    // not be read has ended the job.
    Outcome awaitNext(bool sent);
    void sendRecord();
    [[nodiscard]] bool sendNextRecord();
    [[nodiscard]] bool sendCurrentRecordAgain();
    void showProgress();
    int16_t fastResendTicks() const;

    JobContext& job;
    std::shared_ptr<const PreparedUpload> prepared;
    bool fast;
    const double secondsAfter;
    const int total;
    int16_t current = 66;
    ReplyWait wait;
    int blocksSent = 0;
    // Records sent again: asked for again, doubtful requests, silence.
    int resends = 0;
    // Fast transfer: resends in a row that got no answer at all.
    int16_t silentResends = 0;
    // The same record asked for again, in a row.
    int16_t repeatedRequests = 0;
    std::array<uint8_t, firmware::RecordSize> blockRecord{};
    JobEnd gaveOutAs = JobEnd::UnitFailure;
    std::string said;
};
