#pragma once
// Serves one simulated unit on a pseudo-terminal in real time until a stop
// signal: bytes from the PC reach the unit at the PC's rate and pace, the
// unit's replies go out at the unit's rate and pace.

#include "sim/PtyLink.h"
#include "sim/SerialLine.h"
#include "sim/SignalWatch.h"
#include "sim/SimulatedUnit.h"
#include "sim/UnitsimOptions.h"

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace sim {

class UnitServer {
public:
    // Makes the pseudo-terminal and the link; throws std::runtime_error.
    UnitServer(const UnitsimOptions& options, std::ostream& log);
    UnitServer(const UnitServer&) = delete;
    UnitServer& operator=(const UnitServer&) = delete;

    // Runs until SIGINT or SIGTERM.
    void run();
    const SimulatedUnit& unit() const { return simulated; }

private:
    int64_t elapsedUs() const;
    void serviceLine();
    void readFromPc();
    bool handleSignals();
    void note(const std::string& text);

    const UnitsimOptions& options;
    std::ostream& log;
    // Watching before the link exists, so a stop in between still removes it.
    SignalWatch signals;
    std::chrono::steady_clock::time_point start;
    SimulatedUnit simulated;
    SerialLine line;
    PtyLink pty;
};

} // namespace sim
