#include "serial/SameDevice.h"

#include "serial/ComName.h"

namespace serial {

// A COM port has one name in any case and with or without \\.\; Windows
// has no links to resolve for it.
bool sameDevice(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    const auto first = comPortNumber(a);
    return first && first == comPortNumber(b);
}

} // namespace serial
