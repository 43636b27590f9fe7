#pragma once
// The job log as a test reads it: its lines, and those that end a unit's
// job apart from the lines written before a unit is first changed.

#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> journalLines(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

inline bool isStartedLine(const std::string& line)
{
    return line.find("\"result\":\"started\"") != std::string::npos;
}

// Every line but the started ones: one per unit's end, then the station's.
inline std::vector<std::string> journalEndLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (const std::string& line : journalLines(text))
        if (!isStartedLine(line))
            lines.push_back(line);
    return lines;
}

inline std::vector<std::string> journalStartedLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (const std::string& line : journalLines(text))
        if (isStartedLine(line))
            lines.push_back(line);
    return lines;
}
