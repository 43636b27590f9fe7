/*
 * Turns a job's log entry into one line of JSON and supplies the text helpers it needs. Every
 * string field first passes through Utf8Text, which keeps valid UTF-8 and writes any other byte as
 * \xHH, since nlohmann's dump throws on invalid UTF-8. Free text such as the tags and the message
 * is first flattened by OneLine. JsonString makes the same repair and then escapes by hand,
 * without the library.
 */
#include "jobs/JobLog.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

namespace {

// The length of the UTF-8 sequence that starts at text[at], or 0 when the
// bytes there are not one (a stray continuation byte, a cut sequence, an
// overlong form, a surrogate, beyond U+10FFFF).
std::size_t utf8Length(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char first = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    // The lead byte fixes the length; C0, C1, F5 to FF and the continuation bytes 80 to BF start
    // no sequence. The second byte's range is narrowed so that E0 and F0 refuse overlong forms, ED
    // refuses surrogates and F4 stops at U+10FFFF.
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        low = first == 0xE0 ? 0xA0 : 0x80;
        high = first == 0xED ? 0x9F : 0xBF;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        low = first == 0xF0 ? 0x90 : 0x80;
        high = first == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size test comes first, so a sequence cut short by the end of text is never read past it.
    if (at + length > text.size() || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    }
    return length;
}

// text as valid UTF-8: a byte that is not part of a UTF-8 sequence becomes
// the four characters \xHH, so that the byte can still be told.
std::string Utf8Text(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            out += text[at++];
        } else if (const std::size_t length = utf8Length(text, at)) {
            out.append(text, at, length);
            at += length;
        } else {
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0x0F];
            ++at;
        }
    }
    return out;
}

} // namespace

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    // The backslash of a \xHH from Utf8Text is escaped here in turn, so a JSON reader gets back
    // the four characters.
    for (const char c : Utf8Text(text)) {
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

std::string OneLine(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string line;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Runs of line breaks and tabs collapse to one space, and none is put at the start:
        // "a\r\n\tb" gives "a b". Bytes from 0x80 up pass unchanged.
        if (c == '\r' || c == '\n' || c == '\t') {
            if (!line.empty() && line.back() != ' ')
                line += ' ';
        } else if (byte < 0x20 || byte == 0x7F) {
            line += "\\x";
            line += digits[byte >> 4];
            line += digits[byte & 0x0F];
        } else {
            line += c;
        }
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

const char* JobEndText(JobEnd end)
{
    switch (end) {
    case JobEnd::Verified: return "verified";
    case JobEnd::Done: return "done";
    case JobEnd::Current: return "current";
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

const char* JobPhaseName(JobPhase phase)
{
    switch (phase) {
    case JobPhase::Handshake: return "handshake";
    case JobPhase::Erase: return "erase";
    case JobPhase::Transfer: return "transfer";
    case JobPhase::Closing: return "closing";
    case JobPhase::Reboot: return "reboot";
    case JobPhase::Query: return "query";
    case JobPhase::ChipHandshake: return "chipHandshake";
    case JobPhase::Bootstrap: return "bootstrap";
    }
    return "unknown";
}

namespace {

double oneDecimalValue(double value)
{
    // Rounds half away from zero to one decimal: 12.36 becomes 123.6, which rounds to 124 and
    // gives 12.4.
    return std::round(value * 10) / 10;
}

} // namespace

std::string JobLogLine(const JobLogEntry& e)
{
    // ordered_json keeps keys in the order they are set, so every line lists its fields in this
    // order.
    nlohmann::ordered_json line;
    line["id"] = Utf8Text(e.id);
    line["start"] = Utf8Text(e.start);
    line["end"] = Utf8Text(e.end);
    line["kind"] = Utf8Text(e.kind);
    line["station"] = Utf8Text(OneLine(e.tags.station));
    line["operator"] = Utf8Text(OneLine(e.tags.operatorName));
    line["workOrder"] = Utf8Text(OneLine(e.tags.workOrder));
    line["unitSerial"] = Utf8Text(OneLine(e.tags.unitSerial));
    line["port"] = Utf8Text(e.port);
    line["device"] = Utf8Text(e.device);
    line["usbSerial"] = Utf8Text(e.usbSerial);
    line["file"] = Utf8Text(e.file);
    line["fileChecksum"] = Utf8Text(e.fileChecksum);
    line["fileSha256"] = Utf8Text(e.fileSha256);
    line["records"] = e.records;
    line["unitChecksum"] = Utf8Text(e.unitChecksum);
    line["unitVersion"] = Utf8Text(e.unitVersion);
    // A started line carries "started" in place of a result, and its result field is not read.
    line["result"] = e.started ? "started" : JobEndText(e.result);
    line["message"] = Utf8Text(OneLine(e.message));
    line["durationSeconds"] = oneDecimalValue(e.durationSeconds);
    line["resends"] = e.resends;
    // Set to an empty object first so the key is present, in this place, even when no phase was
    // counted; the warnings array below is set up the same way.
    line["phases"] = nlohmann::ordered_json::object();
    for (const auto& [phase, seconds] : e.phases)
        line["phases"][phase] = oneDecimalValue(seconds);
    line["programVersion"] = Utf8Text(e.programVersion);
    line["version"] = Utf8Text(e.programVersion);
    line["forced"] = e.forced;
    line["warnings"] = nlohmann::ordered_json::array();
    for (const std::string& warning : e.warnings)
        line["warnings"].push_back(Utf8Text(warning));
    // dump without indentation writes no line break, so the added one ends the line.
    return line.dump() + "\n";
}
