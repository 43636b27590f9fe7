// What the user sees of an upload's size, progress, outcome and duration.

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
