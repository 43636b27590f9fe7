#pragma once
// The chip's replies are single bytes that count wherever they stand among
// what was received.

#include <cstdint>
#include <string>

inline bool holdsByte(const std::string& received, uint8_t byte)
{
    return received.find(static_cast<char>(byte)) != std::string::npos;
}
