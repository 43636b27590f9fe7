#pragma once
// The unit side of the software upload: autobaud on "U", "GO" and the erase
// phase, one upload record per request, "UPLOAD DONE". Runs on the unit's
// main memory as its resident boot block, and on the small flash as the
// bootstrap image that the factory job loads.

#include "sim/FlashMemory.h"
#include "sim/UnitConfig.h"
#include "sim/UnitIo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

inline constexpr std::size_t kRecordSize = 135;
inline constexpr std::size_t kBlockSize = 128;

class BootBlock {
public:
    enum class Phase {
        AwaitAutobaud, // "U" sets the rate
        AwaitGo,
        Erasing,
        AwaitRecord,
        Writing, // a good record goes into flash before the next request
        Done,    // "THANK YOU" sent
        Halted,  // failed; nothing more until power-up
    };

    // fixedBaud 0 detects the rate from the first "U"; otherwise only that
    // rate is heard.
    BootBlock(const UnitConfig& config, FlashMemory& flash, uint32_t fixedBaud, UnitIo& io);

    void receive(uint8_t byte, uint32_t senderBaud, int64_t nowUs);
    void advanceTo(int64_t nowUs);
    std::optional<int64_t> nextEventUs() const;

    Phase phase() const { return current; }
    // The rate it listens and answers at; 0 before autobaud.
    uint32_t baud() const { return lockedBaud; }
    uint64_t recordsAccepted() const { return accepted; }

private:
    void onGoByte(uint8_t byte, int64_t nowUs);
    void onRecordByte(uint8_t byte, int64_t nowUs);
    void checkRecord(int64_t nowUs);
    void startErase(int64_t nowUs);
    void finishErase();
    void requestNext();
    void say(const std::string& line);

    const UnitConfig& config;
    FlashMemory& flash;
    UnitIo& io;
    const uint32_t fixedBaud;

    Phase current = Phase::AwaitAutobaud;
    uint32_t lockedBaud = 0;
    std::string commandLine;

    int64_t eraseStartUs = 0;
    int64_t eraseEndUs = 0;
    int errorPairsSent = 0;
    int64_t writeEndUs = 0;

    std::vector<uint8_t> frame;
    int64_t lastFrameByteUs = 0;
    uint64_t framesReceived = 0;
    uint64_t accepted = 0;
    uint64_t requests = 0;
};

} // namespace sim
