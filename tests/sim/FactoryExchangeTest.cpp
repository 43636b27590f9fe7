// The C161 bootstrap loader with jumpers fitted, then the loaded bootstrap
// image's upload at 38400 baud on the small flash, driven byte by byte.

#include "UploadScripts.h"

namespace simtest {
namespace {

using Stage = sim::SimulatedUnit::Stage;

// Reads two hex digits at a time, so "0A1F" gives 0x0A, 0x1F. A trailing odd digit is dropped, and
// a pair that is not hex makes std::stoi throw.
std::string fromHex(const std::string& hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// 64 digits, so 32 bytes; changedLast flips one bit of it for the case where the unit must reject
// it.
const std::string kLoader1 = fromHex("E6582200E6F1AB00E6F260FA7EB79AB7FE70A402B2FE0821A0119DF8"
                                     "EA0060FA");

// 172 bytes of i * 7 + 3 cut to 8 bits; for example, i = 40 gives 283, stored as 0x1B. The length
// matches the 344 hex digits that --loader2 takes.
std::string loader2()
{
    std::string bytes;
    for (int i = 0; i < 172; ++i)
        bytes.push_back(static_cast<char>(i * 7 + 3));
    return bytes;
}

std::string changedLast(std::string bytes)
{
    // Flips the lowest bit of the last byte and keeps the length, so only the content differs;
    // bytes must not be empty.
    bytes.back() = static_cast<char>(bytes.back() ^ 0x01);
    return bytes;
}

std::vector<uint8_t> asVector(const std::string& bytes)
{
    // The same bytes in the vector form that expectedLoader2 is compared as.
    return {bytes.begin(), bytes.end()};
}

Script answered(const std::string& sent, const std::string& reply)
{
    // Every bootstrap exchange here runs at 19200 baud in both directions, and each reply is taken
    // before the next send.
    return {send(sent, k19200), expect(reply, k19200)};
}

// Zero byte, identification byte, both loaders.
Script handshake()
{
    // The three exchanges must come in this order; WrongLoader1RunsNothing and
    // WrongLoader2RunsNothing each break this chain at one link and show the unit going no
    // further.
    return answered(bytes({0x00}), bytes({0xD5})) + answered(kLoader1, bytes({0x22})) +
           answered(loader2(), bytes({0x55}));
}

// Commands of the bootstrap image with the replies Loader 2 owes them.
Script loadImage()
{
    // The first case checks that this run leaves 0xAA, 0xBB, 0xCC at loaded addresses 0 to 2 and
    // 0x01, 0x02 at 0x080010 and 0x080011, and that it counts six commands.
    return answered(bytes({0x04, 0x00}), bytes({0xFC})) +
           answered(bytes({0x00, 0x03, 0x00, 0x00, 0xAA, 0xBB, 0xCC}), bytes({0xCC})) +
           answered(bytes({0x04, 0x08}), bytes({0xF4})) +
           answered(bytes({0x00, 0x02, 0x00, 0x10, 0x01, 0x02}), bytes({0xEB})) +
           answered(bytes({0x00, 0x00, 0x12, 0x34}), bytes({0xBA})) + answered(bytes({0x01}), bytes({0xFF}));
}

std::vector<ExchangeCase> cases()
{
    // Most cases need only the jumpers fitted and keep every other setting at its default.
    const sim::UnitConfig jumpers{.jumpersFitted = true};
    // In the first case the record at 0x010000 is refused, and records = 2 counts only the two
    // accepted ones. After the upload and a three-second wait, the unit answers neither the 9600
    // baud query nor a 38400 baud U, and it stays in the bootstrap image. Cases that leave memory
    // and counts empty check only the script and stage.
    return {
        {"LoadersImageAndFlashUpload",
         jumpers,
         handshake() + loadImage() + startUpload(k38400) + accepted(record(0x000000, 0x21)) +
             refused(record(0x010000, 0x22)) // beyond the 64 KiB flash
             + accepted(record(0x00FF80, 0x31)) + finishUpload(k38400) +
             Script{waitMs(3000), send("<0000/SWR?\r", k9600), send("U", k38400), nothing()},
         {loadedByte(0x000000, 0xAA), loadedByte(0x000001, 0xBB), loadedByte(0x000002, 0xCC), loadedByte(0x000003, -1),
          loadedByte(0x080010, 0x01), loadedByte(0x080011, 0x02), loadedByte(0x000010, -1), loadedByte(0x081234, -1),
          flashByte(0x000000, 0x21), flashByte(0x00FF80, 0x31), flashByte(0x000080, 0xFF), mainByte(0x000000, 0xFF)},
         {.records = 2, .resends = 1, .commands = 6, .faults = 0},
         Stage::BootstrapImage},
        {"IdentificationByteB5",
         {.jumpersFitted = true, .identificationByte = 0xB5},
         answered(bytes({0x00}), bytes({0xB5})) + answered(kLoader1, bytes({0x22})),
         {},
         {.faults = 0}},
        {"WrongIdentificationByte",
         {.jumpersFitted = true, .identificationByte = 0xA5},
         answered(bytes({0x00}), bytes({0xA5})),
         {},
         {.faults = 1}},
        {"ZeroByteAtAnotherRateIsGarbage",
         jumpers,
         Script{send(bytes({0x00}), k9600), send(bytes({0x00}), k38400), nothing()} +
             answered(bytes({0x00}), bytes({0xD5})),
         {},
         {.garbage = 2}},
        {"OtherBytesBeforeTheZeroByteIgnored",
         jumpers,
         Script{send(bytes({0x55, 0x12}), k19200), nothing()} + answered(bytes({0x00}), bytes({0xD5})),
         {},
         {}},
        {"WrongLoader1RunsNothing",
         jumpers,
         answered(bytes({0x00}), bytes({0xD5})) + Script{send(changedLast(kLoader1), k19200), nothing(),
                                                         send(loader2(), k19200), send(bytes({0x01}), k19200),
                                                         nothing()},
         {},
         {.commands = 0},
         Stage::BootstrapLoader},
        {"ExpectedLoader2Accepted",
         {.jumpersFitted = true, .expectedLoader2 = asVector(loader2())},
         handshake(),
         {},
         {}},
        {"WrongLoader2RunsNothing",
         {.jumpersFitted = true, .expectedLoader2 = asVector(loader2())},
         answered(bytes({0x00}), bytes({0xD5})) + answered(kLoader1, bytes({0x22})) +
             Script{send(changedLast(loader2()), k19200), nothing(), send(bytes({0x04, 0x08}), k19200), nothing()},
         {},
         {.commands = 0}},
        {"UnknownCommandByteIgnored",
         jumpers,
         handshake() + Script{send(bytes({0x07}), k19200), nothing()} + answered(bytes({0x04, 0x08}), bytes({0xF4})),
         {},
         {.commands = 1}},
        {"BadChecksumEverySecondCommand",
         {.jumpersFitted = true, .badChecksumEveryCommand = 2},
         handshake() + answered(bytes({0x04, 0x00}), bytes({0xFC})) +
             answered(bytes({0x00, 0x01, 0x00, 0x20, 0x77}), bytes({0x97})) // 0x68 inverted
             + answered(bytes({0x00, 0x01, 0x00, 0x20, 0x77}), bytes({0x68})),
         {loadedByte(0x000020, 0x77)},
         {.commands = 3, .faults = 1}},
        {"BootstrapImageListensAt38400Only",
         jumpers,
         handshake() + loadImage() +
             Script{send("U", k19200), send("U", k57600), nothing(), send("U", k38400), expect(kReady, k38400)},
         {},
         {.garbage = 2},
         Stage::BootstrapImage},
        {"PowerCycleStartsTheLoaderAgainAndKeepsTheFlash",
         jumpers,
         handshake() + loadImage() + startUpload(k38400) + accepted(record(0x000000, 0x21)) + finishUpload(k38400) +
             Script{powerCycle()} + answered(bytes({0x00}), bytes({0xD5})),
         {flashByte(0x000000, 0x21), loadedByte(0x000000, -1)},
         {.records = 1},
         Stage::BootstrapLoader},
        {"JumpersRemovedStartTheBootBlock",
         jumpers,
         handshake() + Script{fitJumpers(false), powerCycle(), send(bytes({0x00}), k19200), nothing(),
                              send("U", k38400), expect(kReady, k38400)},
         {},
         {},
         Stage::BootBlock},
        // The image writes the small flash only: the main memory's firmware,
        // or the lack of it, is as it was.
        {"ImageUploadGivesTheMainMemoryNoFirmware",
         jumpers,
         handshake() + loadImage() + startUpload(k38400) + finishUpload(k38400) +
             Script{fitJumpers(false), powerCycle(), waitMs(5000), send("<0000/SWR?\r", k9600), nothing(),
                    send("U", k38400), expect(kReady, k38400)},
         {},
         {},
         Stage::BootBlock},
        {"ImageUploadKeepsTheMainFirmware",
         {.jumpersFitted = true, .runsApplication = true},
         handshake() + loadImage() + startUpload(k38400) + finishUpload(k38400) +
             Script{fitJumpers(false), powerCycle(), waitMs(500), send("<0000/SWR?\r", k9600),
                    expect(">0000/SWR=1.01\r\n", k9600)},
         {},
         {},
         Stage::Application},
        {"JumpersFittedStartTheLoader",
         {},
         Script{fitJumpers(true), send("U", k38400), expect(kReady, k38400), powerCycle()} +
             answered(bytes({0x00}), bytes({0xD5})),
         {},
         {},
         Stage::BootstrapLoader},
    };
}

// An empty fixture, because TEST_P needs a class to carry the parameter.
class FactoryExchange : public testing::TestWithParam<ExchangeCase> {};

TEST_P(FactoryExchange, FollowsTheScript)
{
    runExchange(GetParam());
}

// cases() runs once when the suite is registered, and caseName turns each case's name into the
// test name's suffix after the Unit/ prefix.
INSTANTIATE_TEST_SUITE_P(Unit, FactoryExchange, testing::ValuesIn(cases()), caseName);

} // namespace
} // namespace simtest
