#include "serial/LowLatency.h"

namespace serial {

// Windows has no such flag for a driver to take; an adapter's latency is
// set in its driver's own properties.
bool requestLowLatency(int)
{
    return false;
}

int adapterLatencyMs(const std::string&, const std::string&)
{
    return -1;
}

} // namespace serial
