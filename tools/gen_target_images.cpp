// Generates the target data that the factory job carries: the two loader
// programs for the C161 bootstrap loader as hex texts, and the three Intel HEX
// images (the bootstrap upload loader, the flash boot code and its conversion
// variant), one record per line.
//
// The images are stand-in data: code-like filler around the texts that the
// unit-side programs send and compare, shaped so that the factory job sees
// exactly the records, blocks, replies and checksums it expects. Everything is
// derived from fixed seeds, so every run on every machine writes the same
// bytes.
//
// Usage: gen_target_images OUTPUT_DIR

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// splitmix64, written out so that the sequence does not depend on the
// standard library's distributions.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    std::uint8_t byte() { return static_cast<std::uint8_t>(next() >> 56); }
    unsigned below(unsigned bound) { return static_cast<unsigned>(next() % bound); }

private:
    std::uint64_t state_;
};

struct Cell {
    std::uint8_t value;
    bool tunable; // a free operand byte that may be changed to meet a checksum
};

using Memory = std::map<std::uint32_t, Cell>;

struct Range {
    std::uint32_t first;
    std::uint32_t last; // inclusive
};

void expect(bool ok, const std::string& what)
{
    if (!ok)
        throw std::runtime_error(what);
}

// Texts of the unit side of the software upload protocol, in both the
// bootstrap loader and the flash code.
const std::vector<std::string_view> protocolTexts{
    "READY\r",
    "GO\r",
    "ERASING...\r",
    "ERASE COMPLETE\r",
    "ERASE ERROR: ",
    "ERASE BLOCK TIMEOUT: ",
    "SEND BLOCK\r",
    "RESEND BLOCK\r",
    "UPLOAD COMPLETE. PLEASE CYCLE POWER.\r",
    "UPLOAD FAILED\r",
    "INVALID START\r",
    "THANK YOU\r",
};
// Diagnostic text of the bootstrap loader only.
constexpr std::string_view blockBaseText = "BLOCK BASE INDEX: ";
// Start-up texts of the flash code's user part.
const std::vector<std::string_view> userMainTexts{
    "I'm in User_Main.  FLASHCODE VER 2.0\r",
    "The lights are ON...\r",
    "But, Nobody is Home.\r",
};

// Writes bytes upward from an address.
class Writer {
public:
    Writer(Memory& memory, std::uint32_t address) : memory_(memory), address_(address) {}

    std::uint32_t address() const { return address_; }

    void put(std::uint8_t value, bool tunable = false)
    {
        if (!memory_.emplace(address_, Cell{value, tunable}).second)
            throw std::logic_error("byte written twice at " + std::to_string(address_));
        ++address_;
    }

    void bytes(const std::vector<std::uint8_t>& values)
    {
        for (std::uint8_t value : values)
            put(value);
    }

    void fill(std::uint32_t end, std::uint8_t value)
    {
        while (address_ < end)
            put(value);
    }

    // Instruction-shaped filler up to end, closing with a return.
    void code(std::uint32_t end, Rng& rng, bool tunable)
    {
        if (end < address_ + 2 || (end - address_) % 2 != 0)
            throw std::logic_error("code area must be a positive even length");
        static constexpr std::array<std::uint8_t, 22> shortOps{0xF0, 0xE0, 0x00, 0x20, 0x40, 0x60, 0x70, 0x50,
                                                               0x08, 0x28, 0x48, 0x0D, 0x2D, 0x3D, 0x8D, 0xBB,
                                                               0x88, 0x98, 0xA8, 0xB8, 0x0F, 0x0E};
        static constexpr std::array<std::uint8_t, 14> longOps{0xE6, 0xF2, 0xF6, 0x06, 0x26, 0x46, 0x66,
                                                              0x76, 0xDA, 0xCA, 0xEA, 0x9A, 0x8A, 0xD7};
        while (end - address_ > 2) {
            const unsigned pick = rng.below(100);
            if (pick < 4) {
                put(0xCB); // return
                put(0x00);
            } else if (pick < 60 || end - address_ < 6) {
                put(shortOps[rng.below(shortOps.size())]);
                put(rng.byte(), tunable);
            } else {
                put(longOps[rng.below(longOps.size())]);
                for (int i = 0; i < 3; ++i)
                    put(rng.byte(), tunable);
            }
        }
        put(0xCB);
        put(0x00);
    }

    // Zero-terminated text, padded with zeros to a word boundary.
    void text(std::string_view text)
    {
        for (char c : text)
            put(static_cast<std::uint8_t>(c));
        put(0x00);
        if (address_ % 2 != 0)
            put(0x00);
    }

    void texts(const std::vector<std::string_view>& list)
    {
        for (std::string_view t : list)
            text(t);
    }

private:
    Memory& memory_;
    std::uint32_t address_;
};

// Trap vectors: jumps into the code at 'segment'.
void vectors(Writer& writer, int count, std::uint8_t segment, std::uint16_t reset, Rng& rng)
{
    const std::uint16_t common = static_cast<std::uint16_t>(0x0400 + 2 * rng.below(0x600));
    for (int i = 0; i < count; ++i) {
        std::uint16_t target = common;
        if (i == 0)
            target = reset;
        else if (rng.below(3) == 0)
            target = static_cast<std::uint16_t>(0x0400 + 2 * rng.below(0x600));
        writer.bytes({0xFA, segment, static_cast<std::uint8_t>(target & 0xFF), static_cast<std::uint8_t>(target >> 8)});
    }
}

std::vector<std::uint8_t> randomBytes(std::size_t count, Rng& rng)
{
    std::vector<std::uint8_t> out(count);
    for (auto& b : out)
        b = rng.byte();
    return out;
}

// Sum of the factory job's 64 KiB image (0xFF where there is no data),
// modulo 65536. A full 0xFF image sums to 0 modulo 65536.
std::uint16_t factorySum(const Memory& memory)
{
    std::uint32_t sum = 0;
    for (const auto& [address, cell] : memory) {
        if (address > 0xFFFF)
            throw std::logic_error("flash image data beyond 64 KiB");
        sum += cell.value;
        sum -= 0xFFu;
    }
    return static_cast<std::uint16_t>(sum);
}

// Changes the tunable bytes, spread thinly over all of them, until the
// factory image sums to target.
void tuneFactorySum(Memory& memory, std::uint16_t target)
{
    std::vector<Cell*> free;
    for (auto& [address, cell] : memory) {
        if (cell.tunable)
            free.push_back(&cell);
    }
    long diff = static_cast<std::uint16_t>(target - factorySum(memory));
    if (diff >= 0x8000)
        diff -= 0x10000;
    for (int pass = 0; pass < 8 && diff != 0; ++pass) {
        for (std::size_t i = 0; i < free.size() && diff != 0; ++i) {
            const long left = static_cast<long>(free.size() - i);
            const long step = (diff + (diff > 0 ? left / 2 : -left / 2)) / left;
            const long value = std::clamp<long>(free[i]->value + step, 0x00, 0xFF);
            diff -= value - free[i]->value;
            free[i]->value = static_cast<std::uint8_t>(value);
        }
    }
    if (factorySum(memory) != target)
        throw std::runtime_error("cannot reach the image checksum");
}

std::vector<Range> rangesOf(const Memory& memory)
{
    std::vector<Range> ranges;
    for (const auto& [address, cell] : memory) {
        if (!ranges.empty() && ranges.back().last + 1 == address)
            ranges.back().last = address;
        else
            ranges.push_back({address, address});
    }
    return ranges;
}

void appendHex(std::string& out, unsigned value, int digits)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += hexDigits[(value >> shift) & 0xF];
}

std::string hexText(const std::vector<std::uint8_t>& bytes)
{
    std::string out;
    for (std::uint8_t b : bytes)
        appendHex(out, b, 2);
    return out;
}

std::uint8_t recordChecksum(std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data)
{
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    for (std::uint8_t b : data)
        sum += b;
    return static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
}

std::string record(std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data)
{
    std::string line = ":";
    appendHex(line, static_cast<unsigned>(data.size()), 2);
    appendHex(line, address, 4);
    appendHex(line, type, 2);
    line += hexText(data);
    appendHex(line, recordChecksum(type, address, data), 2);
    return line;
}

struct DataRecord {
    std::uint32_t address;
    std::vector<Cell*> cells;
};

// Cuts each range into records of 16 bytes and a shorter last one.
std::vector<DataRecord> dataRecords(Memory& memory, std::uint32_t first, std::uint32_t last)
{
    std::vector<DataRecord> records;
    for (const Range& range : rangesOf(memory)) {
        if (range.last < first || range.first > last)
            continue;
        for (std::uint32_t a = range.first; a <= range.last; a += 16) {
            DataRecord rec{a, {}};
            for (std::uint32_t b = a; b <= std::min(range.last, a + 15); ++b)
                rec.cells.push_back(&memory.at(b));
            records.push_back(std::move(rec));
        }
    }
    return records;
}

std::vector<std::uint8_t> valuesOf(const DataRecord& rec)
{
    std::vector<std::uint8_t> out;
    for (const Cell* cell : rec.cells)
        out.push_back(cell->value);
    return out;
}

void appendDataLines(std::vector<std::string>& lines, const std::vector<DataRecord>& records)
{
    for (const DataRecord& rec : records)
        lines.push_back(record(0x00, static_cast<std::uint16_t>(rec.address & 0xFFFF), valuesOf(rec)));
}

const std::string endRecord = ":00000001FF";

// Loader 2 answers each bootstrap record with its checksum byte, and the
// PC's receive path ends a text at a zero byte, so no record may have the
// checksum 0x00. Nudges a free byte of each such record.
bool avoidZeroChecksums(const std::vector<DataRecord>& records)
{
    for (const DataRecord& rec : records) {
        const auto address = static_cast<std::uint16_t>(rec.address & 0xFFFF);
        if (recordChecksum(0x00, address, valuesOf(rec)) != 0x00)
            continue;
        auto free = std::find_if(rec.cells.rbegin(), rec.cells.rend(), [](const Cell* c) { return c->tunable; });
        if (free == rec.cells.rend())
            return false;
        ++(*free)->value;
    }
    return true;
}

// The bootstrap upload loader: reset vectors at 0, program at 0x080000.
std::vector<std::string> makeBootImage()
{
    for (std::uint32_t textStart = 0x080880; textStart < 0x080900; textStart += 2) {
        Memory memory;
        Writer low(memory, 0x000000);
        low.bytes({0xFA, 0x08, 0x00, 0x00,                           // reset: into the loader
                   0xFA, 0x08, 0x00, 0x00, 0xFA, 0x08, 0xC0, 0x09}); // NMI: loader's fault handler
        Rng rng(0xB007'0001'C161'0001ULL);
        Writer high(memory, 0x080000);
        high.code(textStart, rng, true);
        high.texts(protocolTexts);
        high.text(blockBaseText);
        high.code(0x0809E4, rng, true);

        auto lowRecords = dataRecords(memory, 0x000000, 0x00FFFF);
        auto highRecords = dataRecords(memory, 0x080000, 0x08FFFF);
        if (!avoidZeroChecksums(lowRecords) || !avoidZeroChecksums(highRecords))
            continue;

        std::vector<std::string> lines{record(0x04, 0, {0x00, 0x00})};
        appendDataLines(lines, lowRecords);
        lines.push_back(record(0x04, 0, {0x00, 0x08}));
        appendDataLines(lines, highRecords);
        lines.push_back(endRecord);
        expect(lines.size() == 163, "MemoBoot: wrong line count");
        return lines;
    }
    throw std::runtime_error("MemoBoot: no layout avoids a zero checksum reply");
}

// Constant tables that the flash code and its conversion variant share.
struct SharedFlashParts {
    std::vector<std::uint8_t> library;  // common routines at 0x0400
    std::vector<std::uint8_t> tables;   // 0x8000 to 0x80BF
    std::vector<std::uint8_t> settings; // 0x8100 to 0x811F
    std::vector<std::uint8_t> ports;    // 0x8200 to 0x829D
};

SharedFlashParts makeSharedParts()
{
    Rng rng(0xF1A5'0000'C161'0003ULL);
    Memory library;
    Writer writer(library, 0x0400);
    writer.code(0x0800, rng, false);
    SharedFlashParts parts;
    for (const auto& [address, cell] : library)
        parts.library.push_back(cell.value);
    parts.tables = randomBytes(0xC0, rng);
    parts.settings = randomBytes(0x20, rng);
    parts.ports = randomBytes(0x9E, rng);
    return parts;
}

void writeSharedTables(Memory& memory, const SharedFlashParts& parts, bool withSettingsHead)
{
    Writer tables(memory, 0x8000);
    tables.bytes(parts.tables);
    const std::size_t settingsFrom = withSettingsHead ? 0 : 0x10;
    Writer settings(memory, 0x8100 + static_cast<std::uint32_t>(settingsFrom));
    settings.bytes(
        std::vector<std::uint8_t>(parts.settings.begin() + static_cast<long>(settingsFrom), parts.settings.end()));
    Writer ports(memory, 0x8200);
    ports.bytes(parts.ports);
}

// The factory job uploads only the 128-byte blocks that are not all 0xFF.
int usedBlockCount(const Memory& memory)
{
    std::vector<bool> used(512, false);
    for (const auto& [address, cell] : memory) {
        if (cell.value != 0xFF)
            used.at(address / 128) = true;
    }
    return static_cast<int>(std::count(used.begin(), used.end(), true));
}

std::vector<std::string> flashLines(Memory& memory)
{
    std::vector<std::string> lines{record(0x02, 0, {0x00, 0x00})};
    appendDataLines(lines, dataRecords(memory, 0x0000, 0xFFFF));
    lines.push_back(endRecord);
    return lines;
}

// The flash boot code written by the factory job.
std::vector<std::string> makeFlashCodeImage(const SharedFlashParts& shared)
{
    Memory memory;
    Rng rng(0xF1A5'0001'C161'0002ULL);
    Writer writer(memory, 0x0000);
    vectors(writer, 48, 0x00, 0x0400, rng);
    writer.code(0x0380, rng, true);
    writer.fill(0x0400, 0xFF); // erased gap kept in the image
    writer.bytes(shared.library);
    writer.code(0x1280, rng, true);
    writer.texts(protocolTexts);
    writer.texts(userMainTexts);
    writer.code(0x1450, rng, true);
    writer.bytes(randomBytes(0x10, rng)); // build stamp
    writeSharedTables(memory, shared, true);
    tuneFactorySum(memory, 0x4CE9);
    expect(usedBlockCount(memory) == 45, "MemoFlshCode: wrong number of used blocks");
    auto lines = flashLines(memory);
    expect(lines.size() == 352, "MemoFlshCode: wrong line count");
    return lines;
}

// The conversion variant: no RS232 forcing, no stamp, its own main code.
std::vector<std::string> makeConversionImage(const SharedFlashParts& shared)
{
    Memory memory;
    Rng rng(0xC0DE'0002'C161'0004ULL);
    Writer vectorsWriter(memory, 0x0000);
    vectors(vectorsWriter, 48, 0x00, 0x0400, rng);
    Writer early(memory, 0x0110);
    early.code(0x0350, rng, true);
    Writer main(memory, 0x0400);
    main.bytes(shared.library);
    main.code(0x12C0, rng, true);
    main.texts(protocolTexts);
    main.texts(userMainTexts);
    main.code(0x1450, rng, true);
    writeSharedTables(memory, shared, false);
    tuneFactorySum(memory, 0x5F9B);
    expect(usedBlockCount(memory) == 45, "MemoConvFlash: wrong number of used blocks");
    auto lines = flashLines(memory);
    expect(lines.size() == 334, "MemoConvFlash: wrong line count");
    return lines;
}

std::vector<std::uint8_t> makeLoader2()
{
    Memory memory;
    Rng rng(0x10AD'0002'C161'0005ULL);
    Writer writer(memory, 0);
    writer.bytes({0xE6, 0xF0, 0x00, 0xFA}); // receive buffer pointer
    writer.code(172, rng, false);
    std::vector<std::uint8_t> out;
    for (const auto& [address, cell] : memory)
        out.push_back(cell.value);
    return out;
}

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + '\n';
    return out;
}

std::vector<std::pair<std::string, std::string>> makeFiles()
{
    std::vector<std::pair<std::string, std::string>> files;
    files.emplace_back("Loader1.txt",
                       joinLines({"E6582200E6F1AB00E6F260FA7EB79AB7FE70A402B2FE0821A0119DF8", "EA0060FA"}));
    const std::string loader2 = hexText(makeLoader2());
    std::vector<std::string> loader2Texts;
    std::size_t at = 0;
    for (std::size_t pieceDigits : {112u, 112u, 120u}) {
        loader2Texts.push_back(loader2.substr(at, pieceDigits / 2));
        loader2Texts.push_back(loader2.substr(at + pieceDigits / 2, pieceDigits / 2));
        at += pieceDigits;
    }
    files.emplace_back("Loader2.txt", joinLines(loader2Texts));
    const SharedFlashParts shared = makeSharedParts();
    files.emplace_back("MemoBoot.hex", joinLines(makeBootImage()));
    files.emplace_back("MemoFlshCode.hex", joinLines(makeFlashCodeImage(shared)));
    files.emplace_back("MemoConvFlash.hex", joinLines(makeConversionImage(shared)));
    return files;
}

void writeFile(const std::filesystem::path& path, const std::string& content)
{
    const std::filesystem::path partial = path.string() + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << content;
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + partial.string());
    }
    std::filesystem::rename(partial, path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: gen_target_images OUTPUT_DIR\n";
        return 2;
    }
    try {
        const std::filesystem::path dir(argv[1]);
        const auto files = makeFiles(); // all made before anything is written
        std::filesystem::create_directories(dir);
        for (const auto& [name, content] : files)
            writeFile(dir / name, content);
    } catch (const std::exception& e) {
        std::cerr << "gen_target_images: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
