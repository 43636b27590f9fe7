// After the boot-block upload: the re-booted unit asked for its version and
// its memory checksum; what the user sees of size, progress and verdict.

#include "jobs/JobLog.h"
#include "jobs/link/ReplyText.h"
#include "jobs/upload/BootBlockUpload.h"
#include "jobs/upload/UploadLimits.h"
#include "jobs/upload/UploadReport.h"
#include "serial/TSerial.h"

#include <stdexcept>

// Runs on each tick of step 76. Once `RebootWait` allows it, a `UnitQuery` is built with fast or
// tick-paced limits. `purpose` is set to Verify, so `askUnit` compares checksums instead of
// deciding whether to skip the upload.
void BootBlockUpload::awaitReboot()
{
    if (!reboot)
        throw std::logic_error("the re-boot is awaited before the upload is written");
    if (reboot->tick()) {
        job.showUploadText(TextRole::Prompt, "Querying unit memory checksum ...");
        // A query every interval: the asking tick and the wait's ticks.
        const UnitQuery::Limits limits{fast() ? upload::FastQueryIntervalTicks - 1 : upload::QueryReplyTickLimit,
                                       fast() ? upload::FastQueryTryLimit : upload::QueryTryLimit,
                                       upload::ChecksumReplyTickLimit};
        query.emplace(job.link, limits);
        job.tellPhase(JobPhase::Query);
        purpose = QueryPurpose::Verify;
        job.sequencer.go(UnitQuery::stepNumber(query->phase()));
    }
}

// Serves both the question before the upload and the check after it; `purpose` chooses which path
// follows. While the query is running, the sequencer follows the query's phase. A timed-out query
// goes to step 99; any other ended query goes to step 81.
void BootBlockUpload::askUnit()
{
    if (!query)
        throw std::logic_error("the unit is asked before its re-boot");
    if (query->tick() != UnitQuery::News::Ended) {
        job.sequencer.go(UnitQuery::stepNumber(query->phase()));
        return;
    }
    if (purpose == QueryPurpose::SkipCurrent) {
        uploadUnlessCurrent();
        return;
    }
    const UnitQuery::Result& result = *query->result();
    unitVersion = query->version();
    if (result.kind == UnitQuery::Result::Kind::TimedOut) {
        timeoutText = result.message;
        job.sequencer.go(99);
        return;
    }
    job.sequencer.go(81);
}

// Without a query the unit checksum stays empty, which gives the "no checksum" verdict.
void BootBlockUpload::takeChecksum()
{
    unitChecksum = query ? query->checksum() : std::string();
    showChecksumVerdict();
    job.sequencer.go(82);
}

void BootBlockUpload::showUploadSize()
{
    job.showUploadText(TextRole::Detail, "Upload will be " + std::to_string(total) + " blocks," + timeEstimate());
}

std::string BootBlockUpload::timeEstimate() const
{
    if (fast())
        return FastEstimateText(job.serial.Baudrate(), total);
    return EstimateText(job.serial.Baudrate(), total);
}

// There are three verdicts. An empty unit checksum shows the query's own result message, or
// nothing. An equal checksum is a match. Any other checksum is reported as different.
void BootBlockUpload::showChecksumVerdict()
{
    job.showUploadText(TextRole::Status, "Unit memory checksum: " + unitChecksum);
    job.showUploadText(TextRole::Detail, "Upload file checksum: " + uploadFileChecksum);
    if (unitChecksum.empty()) {
        showResult(query && query->result() ? query->result()->message : "");
        job.tellVerdict(JobVerdict::NoChecksum);
    } else if (unitChecksum == uploadFileChecksum) {
        showResult("Checksums match, Upload successful");
        job.tellVerdict(JobVerdict::Match);
    } else {
        showResult("Checksums different, Upload failed");
        job.tellVerdict(JobVerdict::Different);
    }
}

// The job ends as Done for small files, which were never asked for a checksum. It ends as Verified
// only when both checksums are present and equal. Every other case, including an empty unit
// checksum, ends as UnitFailure.
void BootBlockUpload::finish()
{
    job.showUploadText(TextRole::Advice, "Program complete. <Go back to Start> or <Close>");
    job.showUploadText(TextRole::Prompt,
                       "Upload time was " + ElapsedText(startTime, job.clock.timeOfDay()) + " minutes");
    job.tellScene({JobScene::Kind::UploadFinished});
    if (total < upload::VerifiedFromBlocks)
        job.endJob(JobEnd::Done, resultText);
    else if (!unitChecksum.empty() && unitChecksum == uploadFileChecksum)
        job.endJob(JobEnd::Verified, resultText);
    else
        job.endJob(JobEnd::UnitFailure, resultText);
}
