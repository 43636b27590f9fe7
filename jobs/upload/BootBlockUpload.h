#pragma once
// The upload through the unit's boot block: the "U"/"READY" handshake, the
// erase, the records with their resends, the closing exchange and, where it
// is the end of the job, the checksum query. Made afresh for each upload;
// it is told its pace and where the job goes when it is written.

#include "firmware/UploadRecordFile.h"
#include "jobs/JobContext.h"
#include "jobs/link/ReplyWait.h"
#include "jobs/prepare/PreparedUpload.h"
#include "jobs/query/UnitQuery.h"
#include "jobs/upload/BootHandshake.h"
#include "jobs/upload/ClosingExchange.h"
#include "jobs/upload/RebootWait.h"
#include "jobs/upload/RecordTransfer.h"
#include "jobs/upload/FlashErase.h"
#include "jobs/sequencer/StepsOf.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BootBlockUpload {
public:
    enum class Pacing {
        Tick, // a record at the first tick after the unit asks
        Fast, // each record as soon as the unit asks; a silent unit is asked again after a short time
    };
    struct UploadEnd {
        // The step after "THANK YOU"; 0: the upload asks the unit for its
        // checksum and ends the job itself.
        int16_t afterWritten = 0;
        // Repeat Upload is offered when the upload stops.
        bool offerRepeat = true;
    };

    BootBlockUpload(JobContext& job, std::shared_ptr<const PreparedUpload> prepared, UploadEnd end, Pacing pacing);

    static const std::vector<StepOf<BootBlockUpload>>& steps();

    // From the handshake on; waitUntilAnswered: "U" goes out until the unit
    // answers, however long that takes. askFirst: the running unit is asked
    // for its version and checksum before, and a unit that already holds the
    // file is left as it is.
    void start(bool waitUntilAnswered, bool askFirst = false);
    // The unit is being asked what it holds before anything is sent to it.
    bool askingFirst() const { return query && purpose == QueryPurpose::SkipCurrent; }
    // Start Upload: the screen of a running upload, its log line begun;
    // askFirst: the unit is asked what it holds before it is powered up.
    static void showStarting(JobContext& job, bool askFirst = false);
    // How far the unit's flash has come at one of the upload's steps.
    enum class Stage { NotWritten, Writing, Written };
    static Stage stageAt(int16_t step);
    static bool ownsStep(int16_t step);
    // A pace chosen before Start Upload; the estimate follows it. Under way,
    // the records take it from the next one.
    void setPacing(Pacing p)
    {
        pacing = p;
        if (transfer)
            transfer->setFast(fast());
    }
    bool fast() const { return pacing == Pacing::Fast; }
    // "Upload will be N blocks, about ..." for the prepared file.
    void showUploadSize();
    std::string timeEstimate() const;

    // A fast upload waits for the unit's record request on the receive path.
    bool waitsForRecordRequest() const;
    void takeRecordRequest();
    // "U" sent in the handshake so far.
    int handshakeTries() const { return handshake ? handshake->tries() : 0; }

    // Null once the records are dropped.
    const std::shared_ptr<const PreparedUpload>& preparedUpload() const { return prepared; }
    // An interrupted upload keeps its figures but none of its records.
    void dropRecords()
    {
        prepared.reset();
        if (transfer)
            transfer->dropRecords();
    }
    // The records' operation, once the erase is done; null before.
    RecordTransfer* recordTransfer() { return transfer ? &*transfer : nullptr; }

    int blockTotal() const { return total; }
    std::string uploadFileChecksum;
    // Empty until the unit has told it, and when its reply held none.
    std::string unitChecksum;
    // What the unit answered to "SWR?" after its re-boot; empty until then.
    std::string unitVersion;
    int recordsSent() const { return transfer ? transfer->sent() : 0; }
    // Records sent again: asked for again, doubtful requests, silence.
    int recordsResent() const { return transfer ? transfer->resent() : 0; }

private:
    // The unit went silent, or would keep the job going for ever: the job
    // ends with the reason on the screen and in the history.
    void unitGaveOut(JobEnd kind, const std::string& message);
    void showChecksumVerdict();

    void showReady();
    void shakeHands();
    void eraseFlash();
    void sendRecords();
    // Where the records' outcome takes the upload.
    void followRecords(RecordTransfer::Outcome outcome);
    void closeUpload();
    void takeWritten();
    void awaitReboot();
    void askUnit();
    void askWhatTheUnitHolds();
    // After the question before the upload: the unit keeps what it holds,
    // or the upload goes on with the handshake.
    void uploadUnlessCurrent();
    void showCurrent();
    // The upload's result line, kept for the job's end.
    void showResult(const std::string& text);
    void takeChecksum();

    void finish();
    void halt();
    void timedOut();

    JobContext& job;
    std::shared_ptr<const PreparedUpload> prepared;
    UploadEnd end;
    Pacing pacing;
    bool waitForUnit = false;
    const int total;
    std::optional<BootHandshake> handshake;
    std::optional<FlashErase> erase;
    std::optional<ClosingExchange> closing;
    std::optional<RebootWait> reboot;
    std::optional<RecordTransfer> transfer;
    // What the time-out step says: the wait that gave up.
    std::string timeoutText;
    std::string resultText;
    std::optional<UnitQuery> query;
    enum class QueryPurpose { Verify, SkipCurrent };
    QueryPurpose purpose = QueryPurpose::Verify;
    // The upload's rate while the unit is asked at its application's.
    uint32_t uploadBaud = 0;
    double startTime = 0;
};
