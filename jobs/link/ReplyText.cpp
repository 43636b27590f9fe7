/*
 * Frames commands and picks replies out of received text. takeReplyFrom waits for an expected word
 * and its terminator; replyValue and memoryChecksumIn read fields from what it returns.
 */
#include "jobs/link/ReplyText.h"

#include <cctype>

namespace {

// As much of the received text as a reply is looked for in, after the
// expected word.
constexpr std::size_t ReplyWindow = 125;

} // namespace

std::string commandText(const std::string& address, const std::string& command, bool withAddress)
{
    return withAddress ? "<" + address + "/" + command + "\r" : command + "\r";
}

std::string takeReplyFrom(std::string& received, const std::string& expected, char terminator)
{
    if (expected.empty())
        return "";
    const auto at = received.find(expected);
    if (at == std::string::npos)
        return "";
    // The terminator is looked for only within 125 characters of where the expected word starts.
    // With "xxOK 12\rzz", OK and \r, the call returns "xxOK 12\r" and leaves "zz".
    const auto end = received.substr(at, ReplyWindow).find(terminator);
    if (end == std::string::npos)
        return "";
    const std::size_t terminatorAt = at + end;
    std::string taken = received.substr(0, terminatorAt + 1);
    received = received.substr(terminatorAt + 1, ReplyWindow);
    return taken;
}

std::string replyValue(const std::string& line, const std::string& key)
{
    const std::size_t at = line.find(key);
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + key.size();
    // Without a line end, npos minus from still reaches past the end, so the rest of the line is
    // returned.
    return line.substr(from, line.find_first_of("\r\n", from) - from);
}

std::string memoryChecksumIn(const std::string& reply)
{
    const std::string digits = replyValue(reply, "Main:").substr(0, 4);
    if (digits.size() != 4)
        return {};
    for (unsigned char c : digits) {
        if (!std::isxdigit(c))
            return {};
    }
    return digits;
}
