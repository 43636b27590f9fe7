// What the user sees of an upload's size, progress, outcome and duration.

#include "jobs/TForm1.h"
#include "jobs/upload/UploadLimits.h"
#include "jobs/upload/UploadReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The words of an estimate of q quarter minutes.
std::string QuarterMinutesText(long long q)
{
    if (q <= 3)
        return " less than 1 minute";
    if (q <= 5)
        return " about 1 minute";
    return " about " + MinutesText(q) + " minutes";
}

} // namespace

std::string EstimateText(uint16_t baudRate, int blockTotal)
{
    double factor = 3.0;
    switch (baudRate) {
    case 57600: factor = 1.0; break;
    case 38400: factor = 1.1; break;
    case 19200: factor = 1.5; break;
    case 9600: factor = 2.0; break;
    case 4800: factor = 3.0; break;
    case 2400: factor = 5.0; break;
    case 1200: factor = 10.0; break;
    default: break;
    }
    // Quarter minutes.
    return QuarterMinutesText(std::llround(factor * blockTotal / 487.0 * 2.0));
}

std::string MinutesText(long long quarters)
{
    // Two significant digits, halves up; quarters keep the arithmetic exact.
    if (quarters < 40) {
        long long tenths = (quarters * 25 + 5) / 10;
        std::string text = std::to_string(tenths / 10);
        if (tenths % 10)
            text += "." + std::to_string(tenths % 10);
        return text;
    }
    long long units = (quarters + 2) / 4;
    long long scale = 1;
    while (units >= 100 * scale)
        scale *= 10;
    if (scale == 1)
        return std::to_string(units);
    long long rounded = (quarters + 2 * scale) / (4 * scale);
    return std::to_string(rounded * scale);
}

std::string ElapsedText(double startSeconds, double nowSeconds)
{
    if (!(nowSeconds > startSeconds))
        return "unavailable";
    long long elapsed = static_cast<long long>(nowSeconds - startSeconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", elapsed / 60, elapsed % 60);
    return text;
}

double SecondsAfterRecords(int blockTotal)
{
    double seconds = upload::ClosingTicks * SequencerTickSeconds;
    if (blockTotal >= upload::VerifiedFromBlocks)
        seconds += (upload::RebootTicks + upload::QueryTicks) * SequencerTickSeconds;
    return seconds;
}

double UploadSeconds(uint16_t baudRate, int blockTotal, bool fast)
{
    // A record one way and the unit's request the other, then its turnaround.
    const double recordSeconds = upload::LineBytesPerRecord * 10.0 / std::max<uint16_t>(baudRate, 1) +
                                 upload::UnitTurnaroundSeconds;
    // Without fast transfer a record goes at the first tick after the request.
    const double perRecord =
        fast ? recordSeconds : std::max(1.0, std::ceil(recordSeconds / SequencerTickSeconds)) * SequencerTickSeconds;
    return upload::EraseSeconds + upload::StartTicks * SequencerTickSeconds + blockTotal * perRecord +
           SecondsAfterRecords(blockTotal);
}

std::string FastEstimateText(uint16_t baudRate, int blockTotal)
{
    return QuarterMinutesText(std::llround(UploadSeconds(baudRate, blockTotal, true) / 15.0));
}

void TForm1::showUploadSize()
{
    showUploadText(TextRole::Detail,
                   "Upload will be " + std::to_string(uploadState.BlockTotal) + " blocks," + UploadTimeEstimate());
}

std::string TForm1::UploadTimeEstimate()
{
    if (jobState.FastTransfer)
        return FastEstimateText(Serial1.Baudrate(), uploadState.BlockTotal);
    return EstimateText(Serial1.Baudrate(), uploadState.BlockTotal);
}

void TForm1::showProgress()
{
    std::string text = "Sending block " + std::to_string(uploadState.BlocksSent) + " of " +
                       std::to_string(uploadState.BlockTotal) + "...";
    // A factory job ends with its last record.
    reportProgress(JobProgress::Phase::Records, uploadState.BlocksSent, uploadState.BlockTotal, text,
                   jobState.IsMainUpload ? SecondsAfterRecords(uploadState.BlockTotal) : 0);
    View.Gauge.setProgress(uploadState.BlocksSent);
    replaceHistoryLine(text);
    showUploadText(TextRole::Progress, text);
}

void TForm1::showChecksumVerdict()
{
    showUploadText(TextRole::Status, "Unit memory checksum: " + uploadState.UnitChecksum);
    showUploadText(TextRole::Detail, "Upload file checksum: " + uploadState.UploadFileChecksum);
    View.Label8.setColour(Colour::Black);
    if (uploadState.UnitChecksum == uploadState.UploadFileChecksum) {
        showUploadText(TextRole::Result, "Checksums match, Upload successful");
        View.Label15.setColour(Colour::Green);
    } else {
        showUploadText(TextRole::Result, "Checksums different, Upload failed");
        View.Label15.setColour(Colour::Red);
    }
}

void TForm1::Step82()
{
    View.BtnBackToStart.show();
    View.BtnRepeatUpload.show();
    View.Label10.setFontSize(12);
    View.Label10.setColour(Colour::Blue);
    showUploadText(TextRole::Advice, "Program complete. <Go back to Start> or <Close>");
    showUploadText(TextRole::Prompt,
                   "Upload time was " + ElapsedText(jobState.StartTime, clock.timeOfDay()) + " minutes");
    View.Label4.setColour(Colour::Black);
    if (uploadState.BlockTotal < upload::VerifiedFromBlocks)
        endJob(JobEnd::Done, View.Label15.caption());
    else if (uploadState.UnitChecksum == uploadState.UploadFileChecksum)
        endJob(JobEnd::Verified, View.Label15.caption());
    else
        endJob(JobEnd::UnitFailure, View.Label15.caption());
}
