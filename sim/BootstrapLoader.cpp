/*
 * Drives the bytes arriving at the unit through the chip's bootstrap sequence as a phase machine.
 * receive() checks the rate, answers the zero byte, then collects and compares the two loaders
 * before handing each later byte to onCommandByte(). onCommandByte() gathers a command until its
 * length is known and calls finishCommand(). Data commands land in the shared memory map at an
 * address built from the last upper-address byte and two header bytes, and every finished command
 * is answered with a checksum byte.
 */
#include "sim/BootstrapLoader.h"

#include <algorithm>

namespace sim {

const std::array<uint8_t, kLoader1Size> kLoader1 = {
    0xE6, 0x58, 0x22, 0x00, 0xE6, 0xF1, 0xAB, 0x00, 0xE6, 0xF2, 0x60, 0xFA, 0x7E, 0xB7, 0x9A, 0xB7,
    0xFE, 0x70, 0xA4, 0x02, 0xB2, 0xFE, 0x08, 0x21, 0xA0, 0x11, 0x9D, 0xF8, 0xEA, 0x00, 0x60, 0xFA,
};

namespace {

constexpr uint8_t kLoader1Ack = 0x22;
constexpr uint8_t kLoader2Ack = 0x55;
constexpr uint8_t kDataCommand = 0x00;
constexpr uint8_t kEndCommand = 0x01;
constexpr uint8_t kUpperAddressCommand = 0x04;
constexpr std::size_t kDataHeaderSize = 4; // command, count, address high, address low

} // namespace

BootstrapLoader::BootstrapLoader(const UnitConfig& config, UnitIo& io, std::map<uint32_t, uint8_t>& memory)
    : config(config), io(io), memory(memory)
{
}

void BootstrapLoader::receive(uint8_t byte, uint32_t senderBaud)
{
    // A byte not sent at 19200 baud is counted as garbage and never changes the phase, even in the
    // middle of a loader.
    if (senderBaud != kBootstrapBaud) {
        ++io.counters.garbageBytes;
        return;
    }
    switch (current) {
    case Phase::AwaitZero:
        if (byte == 0x00) {
            io.sendByte(config.identificationByte, kBootstrapBaud);
            // An identification byte other than these two values is still sent, but it is counted
            // as an injected fault.
            if (config.identificationByte != 0xB5 && config.identificationByte != 0xD5)
                ++io.counters.faultsInjected;
            received.clear();
            current = Phase::Loader1;
        }
        break;
    case Phase::Loader1:
        received.push_back(byte);
        // Nothing is answered until exactly 32 bytes have arrived. The comparison is made once,
        // and the buffer is then cleared for Loader 2.
        if (received.size() == kLoader1Size) {
            // Anything else would run as garbage code on the chip.
            if (std::equal(received.begin(), received.end(), kLoader1.begin())) {
                io.sendByte(kLoader1Ack, kBootstrapBaud);
                current = Phase::Loader2;
            } else {
                current = Phase::Crashed;
            }
            received.clear();
        }
        break;
    case Phase::Loader2:
        received.push_back(byte);
        if (received.size() == kLoader2Size) {
            // An empty expected Loader 2 in the config accepts any 172 bytes.
            if (config.expectedLoader2.empty() || received == config.expectedLoader2) {
                io.sendByte(kLoader2Ack, kBootstrapBaud);
                current = Phase::Commands;
            } else {
                current = Phase::Crashed;
            }
            received.clear();
        }
        break;
    case Phase::Commands: onCommandByte(byte); break;
    case Phase::Crashed:
    case Phase::Done: break;
    }
}

void BootstrapLoader::onCommandByte(uint8_t byte)
{
    // Only a command's first byte is filtered. Later bytes are taken as arguments or data even
    // when they equal a command code.
    if (received.empty() && byte != kDataCommand && byte != kEndCommand && byte != kUpperAddressCommand)
        return; // no command starts with it; Loader 2 waits for one that does
    received.push_back(byte);
    const uint8_t command = received.front();
    bool complete = false;
    // The end command is complete with its one byte, and the upper-address command with one
    // argument. A data command is complete once its header plus the count in byte 1 has arrived:
    // count 3 completes at 7 bytes, and count 0 at the bare header.
    if (command == kEndCommand)
        complete = true;
    else if (command == kUpperAddressCommand)
        complete = received.size() == 2;
    else
        complete = received.size() >= kDataHeaderSize && received.size() == kDataHeaderSize + received[1];
    if (complete)
        finishCommand();
}

void BootstrapLoader::finishCommand()
{
    const uint8_t command = received.front();
    if (command == kUpperAddressCommand) {
        upperAddress = received[1];
    } else if (command == kDataCommand) {
        // Upper address 0x01 with header bytes 0x20, 0x00 gives base 0x012000. upperAddress
        // persists until the next upper-address command.
        const uint32_t base = (uint32_t{upperAddress} << 16) | (uint32_t{received[2]} << 8) | received[3];
        for (std::size_t i = kDataHeaderSize; i < received.size(); ++i)
            memory[base + static_cast<uint32_t>(i - kDataHeaderSize)] = received[i];
    }

    unsigned sum = 0;
    for (uint8_t b : received)
        sum += b;
    // The sum includes the command and header bytes. For bytes 0x04, 0x01 the sum is 5, so the
    // reply is 0xFB. A low byte of 0 gives 0x100, which truncates to 0x00.
    uint8_t reply = static_cast<uint8_t>(0x100 - (sum & 0xFF));
    ++commands;
    ++io.counters.bootstrapCommands;
    if (config.badChecksumEveryCommand > 0 && commands % static_cast<uint64_t>(config.badChecksumEveryCommand) == 0) {
        reply = static_cast<uint8_t>(~reply);
        ++io.counters.faultsInjected;
    }
    io.sendByte(reply, kBootstrapBaud);
    // The reply goes out before the phase becomes Done, so the end command is answered; after that
    // every byte is ignored.
    if (command == kEndCommand)
        current = Phase::Done;
    received.clear();
}

} // namespace sim
