#pragma once
// A unit as seen from its serial port, independent of how the bytes travel:
// the transport hands in each byte when it has fully arrived, with the rate
// it was sent at, moves the unit's clock on, and takes the bytes the unit
// sends together with their rate. Time is in microseconds and only moves
// forward.

#include "sim/BootBlock.h"
#include "sim/BootstrapLoader.h"
#include "sim/FlashMemory.h"
#include "sim/UnitApplication.h"
#include "sim/UnitConfig.h"
#include "sim/UnitIo.h"

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace sim {

inline constexpr std::size_t kMainMemorySize = 4 * 1024 * 1024;
inline constexpr std::size_t kBootFlashSize = 64 * 1024;
inline constexpr uint32_t kBootstrapImageBaud = 38400;

class SimulatedUnit {
public:
    enum class Stage {
        PoweringUp,      // deaf and mute for the power-on delay
        BootWindow,      // firmware held: the boot block hears "U" before the application starts
        BootBlock,       // resident boot block on the main memory
        Rebooting,       // deaf after "THANK YOU"
        Application,     // answers queries at 9600 baud
        BootstrapLoader, // jumpers fitted: the C161's loader and Loader 2
        BootstrapImage,  // the loaded image's upload protocol on the small flash
        Vanished,        // the device has gone for good
    };

    explicit SimulatedUnit(UnitConfig config, int64_t powerOnUs = 0);
    SimulatedUnit(const SimulatedUnit&) = delete;
    SimulatedUnit& operator=(const SimulatedUnit&) = delete;

    // A byte has fully arrived at nowUs, sent at senderBaud.
    void receive(uint8_t byte, uint32_t senderBaud, int64_t nowUs);
    // Runs every timer that falls due up to nowUs.
    void advanceTo(int64_t nowUs);
    // The time of the next timer, if any runs.
    std::optional<int64_t> nextEventUs() const;

    bool hasOutput() const { return io.hasOutput(); }
    std::vector<TxByte> takeOutput() { return io.takeOutput(); }

    // Switches off and on: the jumpers are read again, memory loaded through
    // the bootstrap loader is lost, both flashes keep their contents.
    void powerCycle(int64_t nowUs);
    // The device is pulled now, whatever it was doing; it stays gone.
    void vanish();
    // Takes effect at the next power-up.
    void setJumpers(bool fitted) { jumpers = fitted; }
    bool jumpersFitted() const { return jumpers; }

    Stage stage() const { return current; }
    // Whether the main memory holds firmware the unit runs after its boot
    // window: given, or left by a finished upload; lost when an erase begins.
    bool holdsFirmware() const { return firmware; }
    std::optional<BootBlock::Phase> bootBlockPhase() const;
    bool vanished() const { return current == Stage::Vanished; }
    int64_t nowUs() const { return clockUs; }

    const FlashMemory& mainMemory() const { return mainFlash; }
    const FlashMemory& bootFlash() const { return smallFlash; }
    const std::map<uint32_t, uint8_t>& loadedMemory() const { return loaded; }
    const UnitCounters& counters() const { return io.counters; }
    const UnitConfig& config() const { return settings; }

    std::string summaryJson() const;

private:
    void powerUp(int64_t nowUs);
    void startProgram(int64_t nowUs);
    void startApplication();
    void runEventAt(int64_t atUs);
    void afterBootBlock(int64_t nowUs);
    std::optional<int64_t> stageTimerUs() const;
    void scheduleNoise(int64_t fromUs);

    const UnitConfig settings;
    UnitIo io;
    FlashMemory mainFlash{kMainMemorySize};
    FlashMemory smallFlash{kBootFlashSize};
    std::map<uint32_t, uint8_t> loaded;

    bool jumpers;
    bool firmware;
    Stage current = Stage::PoweringUp;
    int64_t clockUs = 0;
    int64_t stageEndUs = 0;
    std::optional<BootBlock> bootBlock;
    std::optional<BootstrapLoader> loader;
    std::optional<UnitApplication> application;

    std::mt19937_64 noiseSource;
    std::optional<int64_t> nextNoiseUs;
};

const char* stageName(SimulatedUnit::Stage stage);
const char* phaseName(BootBlock::Phase phase);
const char* phaseName(BootstrapLoader::Phase phase);

} // namespace sim
