#pragma once

#include <cstdint>
#include <string>

// The estimate that follows "Upload will be N blocks,".
std::string EstimateText(uint16_t baudRate, int blockTotal);
// The same for fast transfer, from the line's rate.
std::string FastEstimateText(uint16_t baudRate, int blockTotal);
// Minutes given in quarters, written with two significant digits.
std::string MinutesText(long long quarters);
// mm:ss between two times of day, or "unavailable" when the clock went back.
std::string ElapsedText(double startSeconds, double nowSeconds);
