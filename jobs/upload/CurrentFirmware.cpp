// A service upload: the running unit is asked what it holds before
// anything is sent to it, and one that holds the file already is left as
// it is.

#include "jobs/check/CheckLimits.h"
#include "jobs/upload/BootBlockUpload.h"
#include "jobs/upload/UploadLimits.h"
#include "serial/TSerial.h"

// The upload rate is saved first so that `uploadUnlessCurrent` can return to it after asking at
// the application rate. The query uses the check's wait and try limits.
void BootBlockUpload::askWhatTheUnitHolds()
{
    // As the check asks: the unit runs its application at its own rate.
    uploadBaud = job.serial.Baudrate();
    job.setRate(upload::ApplicationBaud);
    query.emplace(job.link, UnitQuery::Limits{check::VersionWaitTicks, check::VersionTries, check::ChecksumWaitTicks});
    job.tellPhase(JobPhase::Query);
    purpose = QueryPurpose::SkipCurrent;
    job.sequencer.go(UnitQuery::stepNumber(query->phase()));
}

// The upload is skipped only when the unit answered and its checksum equals the file's trailer. A
// different checksum or a query that got no answer both lead on to the handshake, with a notice
// saying why.
void BootBlockUpload::uploadUnlessCurrent()
{
    const UnitQuery::Result& result = *query->result();
    const std::string fileChecksum = prepared->records.trailer();
    unitVersion = query->version();
    if (result.kind == UnitQuery::Result::Kind::Answered && query->checksum() == fileChecksum) {
        unitChecksum = query->checksum();
        uploadFileChecksum = fileChecksum;
        showCurrent();
        return;
    }
    if (result.kind == UnitQuery::Result::Kind::Answered)
        job.tellNotice("The unit holds other firmware (version " + unitVersion + ", checksum " + query->checksum() +
                       "): uploading");
    else
        job.tellNotice("The unit did not tell what it holds (" + result.message + "): uploading");
    // Dropping the query and restoring Verify makes the query after the re-boot verify. Restoring
    // the saved rate lets the handshake run at upload speed. Clearing the received text leaves
    // nothing from the query in the text the handshake searches for "READY".
    query.reset();
    purpose = QueryPurpose::Verify;
    job.setRate(uploadBaud);
    job.link.clearReceived();
    job.showUploadText(TextRole::Progress, "POWER UP THE UNIT, NOW");
    job.sequencer.go(44);
}

// The job ends as Current: both checksums are shown and nothing is written to the unit.
void BootBlockUpload::showCurrent()
{
    const std::string message = "The unit already holds this firmware (version " + unitVersion + ", checksum " +
                                unitChecksum + "); nothing was written";
    job.showUploadText(TextRole::Progress, "");
    job.showUploadText(TextRole::Status, "Unit memory checksum: " + unitChecksum);
    job.showUploadText(TextRole::Detail, "Upload file checksum: " + uploadFileChecksum);
    showResult(message);
    job.tellVerdict(JobVerdict::Current);
    job.showUploadText(TextRole::Advice, "Program complete. <Go back to Start> or <Close>");
    job.tellScene({JobScene::Kind::UploadFinished});
    job.endJob(JobEnd::Current, message);
}
