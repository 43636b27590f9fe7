#include "jobs/JobLog.h"

#include <cstdio>

// Bytes above 0x7F pass as they are: the texts are UTF-8.
std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

const char* JobEndText(JobEnd end)
{
    switch (end) {
    case JobEnd::Verified: return "verified";
    case JobEnd::Done: return "done";
    case JobEnd::UnitFailure: return "unit failure";
    case JobEnd::TimedOut: return "time-out";
    case JobEnd::PortError: return "port error";
    case JobEnd::PortLost: return "port lost";
    case JobEnd::FileError: return "file error";
    case JobEnd::Interrupted: return "interrupted";
    case JobEnd::ProgramError: return "program error";
    }
    return "unknown";
}

std::string JobLogLine(const JobLogEntry& e)
{
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.1f", e.durationSeconds);
    std::string line = "{";
    line += "\"start\":" + JsonString(e.start);
    line += ",\"end\":" + JsonString(e.end);
    line += ",\"kind\":" + JsonString(e.kind);
    line += ",\"port\":" + JsonString(e.port);
    line += ",\"device\":" + JsonString(e.device);
    line += ",\"usbSerial\":" + JsonString(e.usbSerial);
    line += ",\"file\":" + JsonString(e.file);
    line += ",\"fileChecksum\":" + JsonString(e.fileChecksum);
    line += ",\"records\":" + std::to_string(e.records);
    line += ",\"unitChecksum\":" + JsonString(e.unitChecksum);
    line += ",\"result\":" + JsonString(JobEndText(e.result));
    line += ",\"message\":" + JsonString(e.message);
    line += ",\"durationSeconds\":" + std::string(duration);
    line += ",\"version\":" + JsonString(e.version);
    line += ",\"forced\":" + std::string(e.forced ? "true" : "false");
    line += ",\"warnings\":[";
    for (std::size_t i = 0; i < e.warnings.size(); ++i)
        line += (i ? "," : "") + JsonString(e.warnings[i]);
    return line + "]}\n";
}
