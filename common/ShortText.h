#pragma once
// Every text the program keeps for a job is at most 255 bytes; longer
// results are cut silently at the end.

#include <cstddef>
#include <string>
#include <string_view>

constexpr std::size_t ShortTextMax = 255;

inline std::string shortText(std::string_view text)
{
    return std::string(text.substr(0, ShortTextMax));
}

inline void appendShort(std::string& target, std::string_view more)
{
    if (target.size() < ShortTextMax)
        target.append(more.substr(0, ShortTextMax - target.size()));
}
