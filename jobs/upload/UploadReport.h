#pragma once

#include <cstdint>
#include <string>

// The estimate that follows "Upload will be N blocks,".
std::string EstimateText(uint16_t baudRate, int blockTotal);
// The same for fast transfer, from the time the upload takes.
std::string FastEstimateText(uint16_t baudRate, int blockTotal);
// Seconds an upload takes from Start Upload to its end: the handshake and
// erase, each record at the line's pace with the unit's turnaround (in step
// with the sequencer's tick unless fast), and what follows the last record.
double UploadSeconds(uint16_t baudRate, int blockTotal, bool fast);
// Seconds after the last record: the closing exchange and, for an upload
// that is verified, the unit's re-boot and the two queries.
double SecondsAfterRecords(int blockTotal);
// Minutes given in quarters, written with two significant digits.
std::string MinutesText(long long quarters);
// mm:ss between two times of day, or "unavailable" when the clock went back.
std::string ElapsedText(double startSeconds, double nowSeconds);
