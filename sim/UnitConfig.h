#pragma once
// Everything that makes one simulated unit differ from another: how it
// starts, how long its slow operations take and which faults it injects.
// A count N of 0 switches the matching fault off.

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct UnitConfig {
    // Jumpers on JP2 and JP3: the unit starts in the C161 bootstrap loader
    // instead of its boot block. Read at every power-up.
    bool jumpersFitted = false;
    // The unit holds working firmware: without jumpers its boot block hears
    // "U" for the boot window after power-up, then its application runs.
    // A finished upload gives a unit firmware; an erase takes it away.
    bool runsApplication = false;
    // Upload records, as a .TUF file holds them, already in the main flash.
    std::vector<uint8_t> flashRecords{};

    // Timings, in microseconds.
    int64_t powerOnDelayUs = 0;      // deaf and mute after power-up
    int64_t bootWindowUs = 500'000;  // with firmware: "U" takes the unit into an upload
    int64_t eraseTimeUs = 1'500'000; // "ERASING..." to "ERASE COMPLETE"
    int64_t eraseErrorIntervalUs = 300'000;
    int64_t recordWriteTimeUs = 0;    // a good record to the next request
    int64_t rebootTimeUs = 2'000'000; // "THANK YOU" to the application
    int64_t frameGapUs = 500'000;     // a pause this long drops a half record

    // Boot block faults.
    int eraseErrorPairs = 0; // "ERASE ERROR"/"BLOCK BASE INDEX" pairs
    uint8_t eraseErrorCode = 0xA0;
    bool eraseBlockTimeout = false; // "ERASE BLOCK TIMEOUT" instead of completing
    int corruptEveryRecord = 0;     // every N-th record arrives damaged
    // Line noise in every "RESEND BLOCK": a stray 0x7F after "RE".
    bool strayByteInResend = false;
    int dropEveryRecord = 0;        // no request after every N-th good record
    int failAtRequest = 0;          // "UPLOAD FAILED" in place of the N-th request
    int vanishAfterRecords = 0;     // the device disappears after N good records

    // Bootstrap loader.
    uint8_t identificationByte = 0xD5;
    int badChecksumEveryCommand = 0;
    // Loader 2 as the unit expects it; empty accepts any 172 bytes.
    std::vector<uint8_t> expectedLoader2{};

    // Line and unit as a whole.
    double noiseBytesPerSecond = 0.0;
    uint64_t noiseSeed = 1;
    bool silent = false; // the unit never sends anything
    // A USB serial adapter on the PC's side holds what the unit sends until
    // this long after the first byte it holds, or until its buffer is full;
    // 0 hands every byte on as it arrives.
    int64_t adapterLatencyUs = 0;

    // Application answers.
    std::string softwareVersion = "1.01";
    uint16_t bootChecksum = 0x5A3C;
};

} // namespace sim
