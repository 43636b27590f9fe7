#pragma once
// Whether two port names stand for one device: a /dev/serial/by-id link and
// the node it leads to are one unit, whatever their paths.

#include <string>

namespace serial {

// True when both names lead, after links, to the same file or device node.
// A name that does not lead anywhere is the same only as itself.
bool sameDevice(const std::string& a, const std::string& b);

} // namespace serial
