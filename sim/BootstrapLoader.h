#pragma once
// The C161's bootstrap loader as the factory job meets it at 19200 baud: a
// zero byte is answered with the identification byte, Loader 1 with 0x22,
// Loader 2 with 0x55; Loader 2 then takes commands that put bytes into
// memory and answers each with the two's complement of the sum of its bytes.
// The end command starts the loaded bootstrap image.

#include "sim/UnitConfig.h"
#include "sim/UnitIo.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace sim {

inline constexpr uint32_t kBootstrapBaud = 19200;
inline constexpr std::size_t kLoader1Size = 32;
inline constexpr std::size_t kLoader2Size = 172;

// The first-stage program that the chip's bootstrap loader receives.
extern const std::array<uint8_t, kLoader1Size> kLoader1;

class BootstrapLoader {
public:
    enum class Phase {
        AwaitZero,
        Loader1,
        Loader2,
        Commands,
        Crashed, // a wrong loader was started: nothing more until power-up
        Done,    // the end command started the bootstrap image
    };

    BootstrapLoader(const UnitConfig& config, UnitIo& io, std::map<uint32_t, uint8_t>& memory);

    void receive(uint8_t byte, uint32_t senderBaud);
    Phase phase() const { return current; }

private:
    void onCommandByte(uint8_t byte);
    void finishCommand();

    const UnitConfig& config;
    UnitIo& io;
    std::map<uint32_t, uint8_t>& memory;

    Phase current = Phase::AwaitZero;
    std::vector<uint8_t> received;
    uint8_t upperAddress = 0;
    uint64_t commands = 0;
};

} // namespace sim
