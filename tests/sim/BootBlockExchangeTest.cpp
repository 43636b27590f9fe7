// The boot block and the application after its re-boot, driven byte by byte.

#include "UploadScripts.h"
#include "jobs/upload/UploadLimits.h"

namespace simtest {
namespace {

using Stage = sim::SimulatedUnit::Stage;

// How long the PC waits for a reply before it sends the record again.
constexpr int64_t pcReplyTimeoutMs = upload::UnitReplyTickLimit * SequencerTick.count();

// Adds one to the final byte of a record and leaves the rest alone, so the length and address stay
// as they were and a refusal can come only from that byte; the char wraps, so a final 0xFF becomes
// 0x00 and still differs.
std::string withBadChecksum(std::string rec)
{
    rec.back() = static_cast<char>(rec.back() + 1);
    return rec;
}

// Erased memory sums to 0 modulo 65536; a block of zeros takes 128 x 0xFF off.
const std::string kZeroBlock = recordWithText("000100", std::string(128, '\0'));
// Worked from the rule above: 128 x 0xFF is 32640, or 0x7F80, and 0 - 0x7F80 modulo 0x10000 is
// 0x8080, the main checksum when kZeroBlock is the only record written.
const std::string kChecksumWithZeroBlock = "8080";

// Each case gives a name, the unit's configuration, the script of sends, waits, power cycles and
// expected replies, the main-memory bytes to check afterwards, the counts the unit must end with,
// and mostly the stage it must end in. Erase errors can outlast the erase: in
// ManyEraseErrorsLengthenTheErase four errors 200 ms apart reach 800 ms, past the 500 ms erase,
// and the done message comes one interval later, at 1000 ms.
std::vector<ExchangeCase> cases()
{
    // The expected bytes follow record(address, n), whose block holds n, n+1 and so on. In
    // UploadAt38400 the byte at 0x00007F is 0x11 + 0x7F = 0x90, the byte at 0x3FFFFF is 0x22 +
    // 0x7F = 0xA1, and 0x000080 was never written, so it stays erased at 0xFF. Timing cases wait
    // one microsecond short, expect nothing, then wait the last microsecond, which pins the
    // boundary exactly: in EraseTakesItsTime there is silence at 799,999 us and the done message
    // at 800,000 us.
    return {
        {"UploadAt38400",
         {},
         startUpload(k38400) + accepted(record(0x000000, 0x11)) + accepted(record(0x3FFF80, 0x22)) +
             finishUpload(k38400),
         {mainByte(0x000000, 0x11), mainByte(0x00007F, 0x90), mainByte(0x000080, 0xFF), mainByte(0x3FFF80, 0x22),
          mainByte(0x3FFFFF, 0xA1)},
         {.records = 2, .resends = 0, .faults = 0},
         Stage::Rebooting},
        {"UploadAt57600",
         {},
         startUpload(k57600) + accepted(record(0x000A80, 0x30), k57600) + finishUpload(k57600),
         {mainByte(0x000A80, 0x30)},
         {.records = 1},
         Stage::Rebooting},
        {"ReadyOnlyOnceAndOtherCharactersIgnored",
         {},
         {send("x\r", k38400), nothing(), send("U", k38400), expect(kReady, k38400), send("U", k38400),
          send("U", k57600), nothing()},
         {},
         {},
         Stage::BootBlock},
        {"LateAutobaudCharactersBeforeGo",
         {},
         {send("U", k38400), expect(kReady, k38400), send("UUGO\r", k38400), expect(kGoEcho, k38400)},
         {},
         {},
         Stage::BootBlock},
        {"UnknownCommandIsNoStart",
         {},
         {send("U", k38400), expect(kReady, k38400), send("HELLO\r", k38400), expect("INVALID START\r\n", k38400),
          send("GO\r", k38400), expect(kGoEcho, k38400)},
         {},
         {},
         Stage::BootBlock},
        {"BytesAtAnotherRateAreGarbage",
         {},
         {send("U", k38400), expect(kReady, k38400), send("GO\r", k57600), nothing(), send("GO\r", k38400),
          expect(kGoEcho, k38400)},
         {},
         {.garbage = 3},
         Stage::BootBlock},
        {"EraseTakesItsTime",
         {.eraseTimeUs = 800'000},
         {send("U", k38400), expect(kReady, k38400), send("GO\r", k38400), expect(kGoEcho, k38400), wait(799'999),
          nothing(), wait(1), expect(kEraseDone, k38400)},
         {},
         {},
         Stage::BootBlock},
        {"EraseClearsOldContents",
         {},
         startUpload(k38400) + accepted(record(0x000100, 0x55)) + finishUpload(k38400) + Script{powerCycle()} +
             startUpload(k38400) + finishUpload(k38400),
         {mainByte(0x000100, 0xFF)},
         {.records = 1}},
        {"BadRecordsAskForResend",
         {},
         startUpload(k38400) + refused(recordWithText("000a80", blockData(1))) // lower case
             + refused(recordWithText("000A81", blockData(2)))                 // not a block start
             + refused(recordWithText("400000", blockData(3)))                 // beyond 4 MiB
             + refused(recordWithText("00G000", blockData(4)))                 // not hexadecimal
             + refused(withBadChecksum(record(0x000A80, 5))) + accepted(record(0x000A80, 6)) + finishUpload(k38400),
         {mainByte(0x000A80, 6), mainByte(0x000B00, 0xFF), mainByte(0x000A00, 0xFF)},
         {.records = 1, .resends = 5, .faults = 0}},
        {"EmptyUpload", {}, startUpload(k38400) + finishUpload(k38400), {}, {.records = 0}, Stage::Rebooting},
        {"RecordCutByAPauseIsDropped",
         {.frameGapUs = 500'000},
         startUpload(k38400) + Script{send(record(0x000000, 7).substr(0, 60), k38400), waitMs(600), nothing()} +
             accepted(record(0x000000, 8)),
         {mainByte(0x000000, 8)},
         {.records = 1, .resends = 0}},
        {"RecordWriteTimeDelaysTheRequest",
         {.recordWriteTimeUs = 20'000},
         startUpload(k38400) +
             Script{send(record(0x000000, 9), k38400), wait(19'999), nothing(), wait(1), expect(kSend, k38400)},
         {mainByte(0x000000, 9)},
         {.records = 1}},
        {"RebootThenQueriesAt9600",
         {.rebootTimeUs = 2'000'000},
         startUpload(k38400) + accepted(kZeroBlock) + finishUpload(k38400) +
             Script{send("<0000/SWR?\r", k9600), nothing(),                // deaf while re-booting
                    waitMs(2000), send("<0000/SWR?\r", k38400), nothing(), // the application hears 9600 only
                    send("<0000/SWR?\r", k9600), expect(">0000/SWR=1.01\r\n", k9600), send("<0001/SWR?\r", k9600),
                    nothing(), // another unit's address
                    send("<0000/FCS?\r", k9600),
                    expect(">0000/FCS=Boot:5A3C Main:" + kChecksumWithZeroBlock + "\r\n", k9600), send("U", k38400),
                    send("GO\r", k9600), nothing()},
         {mainByte(0x000100, 0x00)},
         {.records = 1},
         Stage::Application},
        {"PowerOnDelay",
         {.powerOnDelayUs = 500'000},
         {send("U", k38400), nothing(), waitMs(500), send("U", k38400), expect(kReady, k38400)},
         {},
         {},
         Stage::BootBlock},
        {"PowerCycleKeepsFlashAndDetectsTheRateAgain",
         {},
         startUpload(k38400) + accepted(record(0x001000, 0x40)) + finishUpload(k38400) +
             Script{waitMs(3000), powerCycle(), send("U", k57600), expect(kReady, k57600)},
         {mainByte(0x001000, 0x40)},
         {.records = 1},
         Stage::BootBlock},

        // Faults on demand.
        {"EraseErrorPairsOneAtATime",
         {.eraseErrorIntervalUs = 300'000, .eraseErrorPairs = 3},
         {send("U", k38400), expect(kReady, k38400), send("GO\r", k38400), expect(kGoEcho, k38400), wait(299'999),
          nothing(), wait(1), expect("ERASE ERROR: A0\r\nBLOCK BASE INDEX: 0000\r\n", k38400), waitMs(300),
          expect("ERASE ERROR: A0\r\nBLOCK BASE INDEX: 0001\r\n", k38400), waitMs(300),
          expect("ERASE ERROR: A0\r\nBLOCK BASE INDEX: 0002\r\n", k38400), waitMs(599), nothing(), waitMs(1),
          expect(kEraseDone, k38400)},
         {},
         {.faults = 3}},
        {"ManyEraseErrorsLengthenTheErase",
         {.eraseTimeUs = 500'000, .eraseErrorIntervalUs = 200'000, .eraseErrorPairs = 4},
         {send("U", k38400), expect(kReady, k38400), send("GO\r", k38400), expect(kGoEcho, k38400), waitMs(800),
          expect("ERASE ERROR: A0\r\nBLOCK BASE INDEX: 0000\r\n"
                 "ERASE ERROR: A0\r\nBLOCK BASE INDEX: 0001\r\n"
                 "ERASE ERROR: A0\r\nBLOCK BASE INDEX: 0002\r\n"
                 "ERASE ERROR: A0\r\nBLOCK BASE INDEX: 0003\r\n",
                 k38400),
          wait(199'999), nothing(), wait(1), expect(kEraseDone, k38400)},
         {},
         {.faults = 4}},
        {"EraseBlockTimeoutHalts",
         {.eraseBlockTimeout = true},
         {send("U", k38400), expect(kReady, k38400), send("GO\r", k38400), expect(kGoEcho, k38400), waitMs(1500),
          expect("ERASE BLOCK TIMEOUT: 0000\r\n", k38400), send(record(0, 1), k38400), send(kDone, k38400), nothing()},
         {mainByte(0, 0xFF)},
         {.records = 0, .faults = 1}},
        {"CorruptEverySecondRecord",
         {.corruptEveryRecord = 2},
         startUpload(k38400) + accepted(record(0x000000, 1)) + refused(record(0x000080, 2)) +
             accepted(record(0x000080, 2)) + refused(record(0x000100, 3)) + accepted(record(0x000100, 3)) +
             finishUpload(k38400),
         {mainByte(0x000080, 2), mainByte(0x000100, 3)},
         {.records = 3, .resends = 2, .faults = 2}},
        {"SilentAfterEverySecondRecord",
         {.dropEveryRecord = 2},
         startUpload(k38400) + accepted(record(0x000000, 1)) +
             Script{send(record(0x000080, 2), k38400), waitMs(pcReplyTimeoutMs), nothing()}
             + accepted(record(0x000080, 2)) + finishUpload(k38400),
         {mainByte(0x000080, 2)},
         {.records = 3, .resends = 0, .faults = 1}},
        {"UploadFailedInsteadOfSecondRequest",
         {.failAtRequest = 2},
         startUpload(k38400) + Script{send(record(0, 1), k38400), expect("UPLOAD FAILED\r\n", k38400),
                                      send(record(0x80, 2), k38400), send(kDone, k38400), nothing()},
         {mainByte(0, 1), mainByte(0x80, 0xFF)},
         {.records = 1, .faults = 1}},
        {"UploadFailedInsteadOfFirstRequest",
         {.failAtRequest = 1},
         {send("U", k38400), expect(kReady, k38400), send("GO\r", k38400), expect(kGoEcho, k38400), waitMs(1500),
          expect("ERASE COMPLETE\r\nUPLOAD FAILED\r\n", k38400)},
         {},
         {.faults = 1}},
        {"VanishesAfterTwoRecords",
         {.vanishAfterRecords = 2},
         startUpload(k38400) + accepted(record(0, 1)) +
             Script{send(record(0x80, 2), k38400), nothing(), powerCycle(), send("U", k38400), nothing()},
         {mainByte(0x80, 2)},
         {.records = 2, .faults = 1},
         Stage::Vanished},
        {"SilentUnitSaysNothing",
         {.silent = true},
         {send("U", k38400), nothing(), send("GO\r", k38400), waitMs(2000), nothing()},
         {},
         // "READY", the echo, "ERASING...", "ERASE COMPLETE" and the first
         // request were swallowed.
         {.faults = 5},
         Stage::BootBlock},
        {"NoiseDoesNotDisturbTheUpload",
         {.noiseBytesPerSecond = 200.0, .noiseSeed = 7},
         Script{waitMs(1000), noiseBetween(133, 400)} + startUpload(k38400) + accepted(record(0, 1)) +
             finishUpload(k38400),
         {mainByte(0, 1)},
         {.records = 1}},
    };
}

// The fixture adds nothing of its own; runExchange makes every check for a case, so new behaviour
// is covered by adding an entry to cases() rather than a new test.
class BootBlockExchange : public testing::TestWithParam<ExchangeCase> {};

TEST_P(BootBlockExchange, FollowsTheScript)
{
    runExchange(GetParam());
}

// ValuesIn takes the vector that cases() builds at registration, and caseName turns each entry
// into its instance name, so gtest needs every name to be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Unit, BootBlockExchange, testing::ValuesIn(cases()), caseName);

} // namespace
} // namespace simtest
