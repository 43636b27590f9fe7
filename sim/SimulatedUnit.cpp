/*
 * Models a whole unit over time as a stage machine. powerUp() waits out the power-on delay, and
 * startProgram() then picks the bootstrap loader, the application or the boot block from the
 * jumpers and the firmware flag. receive() and advanceTo() pass bytes and time to whichever part
 * is active. advanceTo() runs every due event in order, noise included. afterBootBlock() follows
 * each boot block step to track whether firmware remains, inject a vanish, and reboot after a
 * finished upload.
 */
#include "sim/SimulatedUnit.h"

#include "sim/FlashRecords.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <utility>

namespace sim {

SimulatedUnit::SimulatedUnit(UnitConfig config, int64_t powerOnUs)
    : settings(std::move(config)), io(settings.silent), jumpers(settings.jumpersFitted),
      firmware(settings.runsApplication), clockUs(powerOnUs), noiseSource(settings.noiseSeed)
{
    // Preloaded records go in only here, so a power cycle keeps whatever the flash holds.
    writeRecords(mainFlash, settings.flashRecords);
    powerUp(powerOnUs);
}

void SimulatedUnit::powerUp(int64_t nowUs)
{
    // Power-up drops pending output, every running part and the bootstrap-loaded bytes, but leaves
    // both flashes alone.
    io.dropOutput();
    bootBlock.reset();
    loader.reset();
    application.reset();
    loaded.clear();
    current = Stage::PoweringUp;
    stageEndUs = nowUs + settings.powerOnDelayUs;
    scheduleNoise(nowUs);
    // With no power-on delay the program starts at once instead of on a timer event.
    if (settings.powerOnDelayUs <= 0)
        startProgram(nowUs);
}

void SimulatedUnit::startProgram(int64_t nowUs)
{
    if (jumpers) {
        loader.emplace(settings, io, loaded);
        current = Stage::BootstrapLoader;
    } else if (firmware && settings.bootWindowUs <= 0) {
        startApplication();
    } else {
        bootBlock.emplace(settings, mainFlash, 0, io);
        current = Stage::BootBlock;
        // Without firmware the unit stays in the boot block until power-down. With firmware the
        // window ends by starting the application.
        if (firmware) {
            current = Stage::BootWindow;
            stageEndUs = nowUs + settings.bootWindowUs;
        }
    }
}

void SimulatedUnit::startApplication()
{
    bootBlock.reset();
    application.emplace(settings, mainFlash, io);
    current = Stage::Application;
}

void SimulatedUnit::powerCycle(int64_t nowUs)
{
    // Due events up to nowUs run first, so the power cycle starts from the unit's own clock.
    advanceTo(nowUs);
    // A device that has gone does not come back by switching the unit.
    if (current == Stage::Vanished)
        return;
    powerUp(clockUs);
}

void SimulatedUnit::scheduleNoise(int64_t fromUs)
{
    if (settings.noiseBytesPerSecond <= 0.0) {
        nextNoiseUs.reset();
        return;
    }
    // Uniform between half and one and a half mean gaps, from the seeded
    // source only, so a run can be repeated exactly.
    const double unit = static_cast<double>(noiseSource() >> 11) * 0x1.0p-53;
    const double meanGapUs = 1e6 / settings.noiseBytesPerSecond;
    nextNoiseUs = fromUs + std::max<int64_t>(1, static_cast<int64_t>(meanGapUs * (0.5 + unit)));
}

std::optional<int64_t> SimulatedUnit::stageTimerUs() const
{
    // Timed stages use their own end time. Otherwise the boot block's next event counts, if a boot
    // block exists.
    if (current == Stage::PoweringUp || current == Stage::BootWindow || current == Stage::Rebooting)
        return stageEndUs;
    if (bootBlock)
        return bootBlock->nextEventUs();
    return std::nullopt;
}

std::optional<int64_t> SimulatedUnit::nextEventUs() const
{
    std::optional<int64_t> next = stageTimerUs();
    // Noise stops once the unit has vanished, even if a noise time is still set.
    if (nextNoiseUs && current != Stage::Vanished && (!next || *nextNoiseUs < *next))
        next = nextNoiseUs;
    return next;
}

void SimulatedUnit::advanceTo(int64_t nowUs)
{
    while (true) {
        const std::optional<int64_t> due = nextEventUs();
        if (!due || *due > nowUs)
            break;
        // An overdue event runs at the unit's clock, so time never moves backwards.
        runEventAt(std::max(*due, clockUs));
    }
    clockUs = std::max(clockUs, nowUs);
}

void SimulatedUnit::runEventAt(int64_t atUs)
{
    clockUs = atUs;
    // Noise wins when due. Only one event runs per call, and advanceTo() loops for the rest.
    if (nextNoiseUs && *nextNoiseUs <= atUs && current != Stage::Vanished) {
        io.sendNoise(static_cast<uint8_t>(noiseSource() & 0xFF));
        scheduleNoise(atUs);
        return;
    }
    switch (current) {
    case Stage::PoweringUp: startProgram(atUs); break;
    case Stage::BootWindow: // no "U" in time
    case Stage::Rebooting: startApplication(); break;
    case Stage::BootBlock:
    case Stage::BootstrapImage:
        bootBlock->advanceTo(atUs);
        afterBootBlock(atUs);
        break;
    default: break;
    }
}

void SimulatedUnit::receive(uint8_t byte, uint32_t senderBaud, int64_t nowUs)
{
    advanceTo(nowUs);
    switch (current) {
    case Stage::BootWindow:
        bootBlock->receive(byte, senderBaud, clockUs);
        // Once it has answered "U", the boot block keeps the unit for the upload.
        if (bootBlock->phase() != BootBlock::Phase::AwaitAutobaud)
            current = Stage::BootBlock;
        break;
    case Stage::BootBlock:
    case Stage::BootstrapImage:
        bootBlock->receive(byte, senderBaud, clockUs);
        afterBootBlock(clockUs);
        break;
    case Stage::Application: application->receive(byte, senderBaud); break;
    case Stage::BootstrapLoader:
        loader->receive(byte, senderBaud);
        if (loader->phase() == BootstrapLoader::Phase::Done) {
            // The end command hands over to the image Loader 2 has loaded.
            bootBlock.emplace(settings, smallFlash, kBootstrapImageBaud, io);
            current = Stage::BootstrapImage;
        }
        break;
    case Stage::PoweringUp:
    case Stage::Rebooting:
    case Stage::Vanished: break;
    }
}

void SimulatedUnit::vanish()
{
    io.dropOutput();
    bootBlock.reset();
    loader.reset();
    application.reset();
    current = Stage::Vanished;
}

void SimulatedUnit::afterBootBlock(int64_t nowUs)
{
    if (current == Stage::BootBlock) {
        // The erase takes the old firmware with it; only "THANK YOU" leaves
        // the unit something to run again.
        const BootBlock::Phase phase = bootBlock->phase();
        if (phase == BootBlock::Phase::Done)
            firmware = true;
        else if (phase != BootBlock::Phase::AwaitAutobaud && phase != BootBlock::Phase::AwaitGo)
            firmware = false;
    }
    // This counts records accepted by either boot block, the bootstrap image's too. The vanish is
    // final because powerCycle() ignores a vanished unit.
    if (settings.vanishAfterRecords > 0 &&
        bootBlock->recordsAccepted() >= static_cast<uint64_t>(settings.vanishAfterRecords)) {
        ++io.counters.faultsInjected;
        vanish();
        return;
    }
    // Only the resident boot block reboots into the application. firmware was just set, so later
    // power-ups run it too. The bootstrap image stays in Done.
    if (current == Stage::BootBlock && bootBlock->phase() == BootBlock::Phase::Done) {
        bootBlock.reset();
        current = Stage::Rebooting;
        stageEndUs = nowUs + settings.rebootTimeUs;
    }
}

std::optional<BootBlock::Phase> SimulatedUnit::bootBlockPhase() const
{
    if (!bootBlock)
        return std::nullopt;
    return bootBlock->phase();
}

// Stage names as they appear in the JSON summary.
const char* stageName(SimulatedUnit::Stage stage)
{
    switch (stage) {
    case SimulatedUnit::Stage::PoweringUp: return "powering-up";
    case SimulatedUnit::Stage::BootWindow: return "boot-window";
    case SimulatedUnit::Stage::BootBlock: return "boot-block";
    case SimulatedUnit::Stage::Rebooting: return "rebooting";
    case SimulatedUnit::Stage::Application: return "application";
    case SimulatedUnit::Stage::BootstrapLoader: return "bootstrap-loader";
    case SimulatedUnit::Stage::BootstrapImage: return "bootstrap-image";
    case SimulatedUnit::Stage::Vanished: return "vanished";
    }
    return "";
}

const char* phaseName(BootBlock::Phase phase)
{
    switch (phase) {
    case BootBlock::Phase::AwaitAutobaud: return "await-autobaud";
    case BootBlock::Phase::AwaitGo: return "await-go";
    case BootBlock::Phase::Erasing: return "erasing";
    case BootBlock::Phase::AwaitRecord: return "await-record";
    case BootBlock::Phase::Writing: return "writing";
    case BootBlock::Phase::Done: return "done";
    case BootBlock::Phase::Halted: return "halted";
    }
    return "";
}

const char* phaseName(BootstrapLoader::Phase phase)
{
    switch (phase) {
    case BootstrapLoader::Phase::AwaitZero: return "await-zero";
    case BootstrapLoader::Phase::Loader1: return "loader-1";
    case BootstrapLoader::Phase::Loader2: return "loader-2";
    case BootstrapLoader::Phase::Commands: return "commands";
    case BootstrapLoader::Phase::Crashed: return "crashed";
    case BootstrapLoader::Phase::Done: return "done";
    }
    return "";
}

std::string SimulatedUnit::summaryJson() const
{
    // Formats a 16-bit sum as four uppercase hex digits, so 255 becomes "00FF".
    auto hex4 = [](uint16_t value) {
        char text[8];
        std::snprintf(text, sizeof text, "%04X", value);
        return std::string(text);
    };
    std::string phase;
    // The phase is empty while rebooting or running the application, since neither a boot block
    // nor a loader exists then.
    if (bootBlock)
        phase = phaseName(bootBlock->phase());
    else if (loader)
        phase = phaseName(loader->phase());

    const UnitCounters& c = io.counters;
    std::ostringstream json;
    json << "{\n"
         << "  \"jumpers\": " << (jumpers ? "true" : "false") << ",\n"
         << "  \"stage\": \"" << stageName(current) << "\",\n"
         << "  \"phase\": \"" << phase << "\",\n"
         << "  \"recordsAccepted\": " << c.recordsAccepted << ",\n"
         << "  \"resendsAsked\": " << c.resendsAsked << ",\n"
         << "  \"memoryChecksum\": \"" << hex4(mainFlash.checksum()) << "\",\n"
         << "  \"bootFlashChecksum\": \"" << hex4(smallFlash.checksum()) << "\",\n"
         << "  \"bootstrapCommands\": " << c.bootstrapCommands << ",\n"
         << "  \"loadedBytes\": " << loaded.size() << ",\n"
         << "  \"faultsInjected\": " << c.faultsInjected << ",\n"
         << "  \"noiseBytes\": " << c.noiseBytes << ",\n"
         << "  \"garbageBytes\": " << c.garbageBytes << "\n"
         << "}\n";
    return json.str();
}

} // namespace sim
