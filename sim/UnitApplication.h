#pragma once
// The unit's application after a re-boot, as far as the upload concerns it:
// at 9600 baud it answers the addressed version and memory checksum queries.

#include "sim/FlashMemory.h"
#include "sim/UnitConfig.h"
#include "sim/UnitIo.h"

#include <cstdint>
#include <string>

namespace sim {

inline constexpr uint32_t kApplicationBaud = 9600;

class UnitApplication {
public:
    UnitApplication(const UnitConfig& config, const FlashMemory& memory, UnitIo& io);

    void receive(uint8_t byte, uint32_t senderBaud);

private:
    void answer(const std::string& query);

    const UnitConfig& config;
    const FlashMemory& memory;
    UnitIo& io;
    std::string line;
};

} // namespace sim
