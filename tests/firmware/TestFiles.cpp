/*
 * Test helpers for whole-file binary reads and writes, path checks that do not follow symbolic
 * links, sorted directory listings, seeded random data and Intel HEX lines. Every helper except
 * directoryNames passes its path through common::fsPath before the standard streams or filesystem
 * calls see it. dataLine and addressLine both build their text through hexRecord, which adds the
 * count, address, type and checksum fields around the data.
 */
#include "TestFiles.h"

#include "common/PathNames.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace firmware::test {

Bytes readFile(const std::string& path)
{
    std::ifstream in(common::fsPath(path), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    // Reads to the end of the file, so an empty file gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(common::fsPath(path), std::ios::binary | std::ios::trunc);
    out << text;
    // The state is checked after the write, so a failed open and a failed write both throw.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

bool fileExists(const std::string& path)
{
    std::error_code error;
    // symlink_status describes the link itself, not its target. With an error_code, a missing path
    // gives a not_found status instead of an exception, so the result is false.
    return std::filesystem::exists(std::filesystem::symlink_status(common::fsPath(path), error));
}

bool isRegularFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(common::fsPath(path), error));
}

std::vector<std::string> directoryNames(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // Sorted, so two listings compare equal whatever order the directory gives.
    std::sort(names.begin(), names.end());
    return names;
}

Bytes randomBytes(std::size_t count, unsigned seed)
{
    // The same seed and count give the same bytes on every run, so a failing case repeats.
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes bytes(count);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(byte(generator));
    return bytes;
}

namespace {

std::string hexRecord(int type, std::uint16_t address, const Bytes& data)
{
    static const char digits[] = "0123456789ABCDEF";
    // The fields in record order are the byte count, the address high and low bytes, the record
    // type, and then the data. The count is cast to one byte.
    Bytes fields = {static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
                    static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>(type)};
    fields.insert(fields.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (auto b : fields)
        sum += b;
    // The checksum is the two's complement of the sum's low byte, so the record's bytes add to 0
    // mod 256. For example, for EndLine the fields 00 00 00 01 sum to 1 and the checksum is FF.
    fields.push_back(static_cast<std::uint8_t>(-sum));
    std::string line = ":";
    for (auto b : fields) {
        line += digits[b >> 4];
        line += digits[b & 0x0F];
    }
    return line;
}

} // namespace

std::string dataLine(std::uint16_t address, const Bytes& data)
{
    return hexRecord(0, address, data);
}

std::string addressLine(int type, const std::string& value)
{
    // The value is parsed as hexadecimal, and its low 16 bits become two data bytes, high byte
    // first, at address 0. For example, type 4 with "0010" gives :020000040010EA.
    const auto number = static_cast<unsigned>(std::stoul(value, nullptr, 16));
    return hexRecord(type, 0, {static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number & 0xFF)});
}

} // namespace firmware::test
