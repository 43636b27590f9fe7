// libFuzzer target for the Intel HEX reader. The first input byte picks the
// read block size, the image size and the starting address digits; the rest
// is the text. The text goes through both routes, a file read in blocks and
// a memo of its lines, which must agree byte for byte and error for error.
// A HexError (a HexCheckError unless forced), or a FileError for text
// without a data record, is an expected outcome; a crash, a sanitizer report, an image file left behind or a
// disagreement is a finding. Built by scripts/fuzz, not by CMake.

#include "firmware/FileError.h"
#include "firmware/HexError.h"
#include "firmware/ImageFile.h"
#include "firmware/IntelHexReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Outcome {
    firmware::ImageFile image;
    std::optional<std::pair<int, std::string>> error; // line number (0 for a FileError) and description
    firmware::HexAddressState state;
};

// Lines as a text file holds them: ended by LF, CR LF or CR, up to a Ctrl-Z.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < text.size() && text[i] != '\x1A'; ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
            open = true;
        }
    }
    if (open)
        lines.push_back(line);
    return lines;
}

class Scratch {
public:
    Scratch()
    {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        dir_ = std::string(base) + "/fuzz_intelhex." + std::to_string(::getpid());
        std::filesystem::create_directories(dir_);
    }
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string path(const char* name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

// The image, finished or still under its temporary name beside it.
bool imageFileLeft(const std::string& imagePath)
{
    const std::filesystem::path image(imagePath);
    const std::string name = image.filename().string();
    for (const auto& entry : std::filesystem::directory_iterator(image.parent_path())) {
        const std::string entryName = entry.path().filename().string();
        if (entryName == name || entryName.starts_with("." + name + "."))
            return true;
    }
    return false;
}

// Lines cannot tell a Ctrl-Z from their end: the file route's words for it
// stand for the memo's.
std::string comparable(const std::string& description)
{
    return description == "a Ctrl-Z ends the file before its end-of-file record"
               ? "the file ends without an end-of-file record (it may have been cut short)"
               : description;
}

template <typename Source>
Outcome convert(const Source& source, const std::string& imagePath, int blockCount,
                const firmware::HexAddressState& start, firmware::HexReadOptions options)
{
    Outcome outcome;
    outcome.state = start;
    outcome.image = firmware::CreateImageFile(imagePath, blockCount);
    try {
        (void)firmware::ReadIntelHex(source, outcome.state, outcome.image, options);
    } catch (const firmware::HexError& error) {
        outcome.error.emplace(error.lineNumber, comparable(error.description));
    } catch (const firmware::FileError& error) {
        outcome.error.emplace(0, error.reason);
    }
    if (outcome.error && imageFileLeft(imagePath)) {
        std::fprintf(stderr, "image file left after an error\n");
        std::abort();
    }
    if (outcome.image.bytes().size() != static_cast<std::size_t>(blockCount) * firmware::ImageBlockSize) {
        std::fprintf(stderr, "image changed size\n");
        std::abort();
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Scratch scratch;
    if (size == 0)
        return 0;
    const std::uint8_t control = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    static const std::size_t blockSizes[] = {1, 2, 3, 7, 64, 1000, 4096, std::size_t{1} << 20};
    static const char* segmentDigits[] = {"", "0", "7", "F"};
    // Bits 0-2 pick the read block size, bit 3 forces the conversion, bits
    // 5-6 the segment digit, bit 7 the linear digit. A 4 MiB image costs some seventy times a 64 KiB one,
    // so it comes only with bits 3 and 4 and the largest read block: one
    // input in thirty-two.
    const int blockCount = (control & 0x1F) == 0x1F ? firmware::SoftwareBlockCount : firmware::FactoryBlockCount;
    firmware::HexAddressState start;
    start.SegmentDigit = segmentDigits[(control >> 5) & 3];
    start.LinearDigit = (control & 0x80) ? "1" : "0";
    const firmware::HexReadOptions options{.force = (control & 0x08) != 0};

    {
        std::ofstream file(scratch.path("input.h86"), std::ios::binary | std::ios::trunc);
        file << text;
    }
    const Outcome fromFile = convert(firmware::HexTextFile{scratch.path("input.h86"), blockSizes[control & 7]},
                                     scratch.path("file.BIN"), blockCount, start, options);
    const std::vector<std::string> lines = splitLines(text);
    const Outcome fromMemo = convert(firmware::HexMemo{"memo", lines, {}}, scratch.path("memo.BIN"), blockCount, start,
                                     options);

    if (fromFile.error != fromMemo.error ||
        std::memcmp(fromFile.image.bytes().data(), fromMemo.image.bytes().data(), fromFile.image.bytes().size()) != 0 ||
        fromFile.state.SegmentDigit != fromMemo.state.SegmentDigit ||
        fromFile.state.LinearDigit != fromMemo.state.LinearDigit) {
        std::fprintf(stderr, "file and memo routes disagree\n");
        std::abort();
    }
    return 0;
}
