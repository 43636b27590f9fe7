#pragma once
// The text of the unit command exchange, for every job that talks to a
// unit: commands as they go on the line, and replies taken out of what has
// been received.

#include <string>

// "<address/command" and a carriage return, or the command alone and one.
std::string commandText(const std::string& address, const std::string& command, bool withAddress);

// Once expected and then terminator have arrived in received: the text up
// to the terminator, taken out of received (what follows stays, as much as
// a reply is looked for in). Empty while they have not, or for an empty
// expected.
std::string takeReplyFrom(std::string& received, const std::string& expected, char terminator);

// What follows key in a reply line, up to the line's end; empty without key.
std::string replyValue(const std::string& line, const std::string& key);

// The unit's memory checksum in its reply to "FCS?": the four hexadecimal
// digits after "Main:". Empty when the reply holds none (cut short, garbled,
// another answer): such a reply is never taken for a checksum, nor for a
// match.
std::string memoryChecksumIn(const std::string& reply);
