#include "firmware/IntelHexReader.h"

#include "firmware/FileError.h"
#include "firmware/FileHandle.h"
#include "common/HexDigits.h"
#include "firmware/HexError.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace firmware {

using common::hexByteValue;
using common::hexDigitValue;
using common::quotedField;

namespace {

constexpr std::size_t RecordTypePosition = hexline::DataAt; // the type digit is the last one before it
constexpr std::uint32_t LinearStep = 0x100000;

bool isTrailingSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string characters(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " character" : " characters");
}

void requireColon(std::string_view line, std::string_view fileName, int lineNumber)
{
    if (line.empty() || line[0] != ':')
        throw HexError(std::string(fileName), lineNumber, "line does not begin with ':'");
}

[[noreturn]] void tooShortForType(std::string_view fileName, int lineNumber, std::size_t length)
{
    throw HexError(std::string(fileName), lineNumber,
                   "line is too short (" + characters(length) + "): the record type is at position 9");
}

std::uint32_t segmentBase(const HexAddressState& state)
{
    if (state.SegmentDigit.empty())
        return 0;
    const int digit = state.SegmentDigit.size() == 1 ? hexDigitValue(state.SegmentDigit[0]) : -1;
    if (digit < 0)
        throw std::invalid_argument("SegmentDigit is not one hexadecimal digit: " + quotedField(state.SegmentDigit));
    return static_cast<std::uint32_t>(digit) << 16;
}

std::uint32_t linearBase(const HexAddressState& state)
{
    return state.LinearDigit == "1" ? LinearStep : 0;
}

// A data record at base + its 16-bit address.
void storeDataRecord(std::string_view line, std::uint32_t base, ImageFile& image, std::string_view fileName,
                     int lineNumber)
{
    const auto fail = [&](const std::string& description) {
        throw HexError(std::string(fileName), lineNumber, description);
    };
    if (line.size() < RecordTypePosition)
        tooShortForType(fileName, lineNumber, line.size());
    const int count = hexByteValue(line.data() + hexline::ByteCountAt);
    if (count < 0)
        fail("byte count " + quotedField(line.substr(hexline::ByteCountAt, 2)) + " is not hexadecimal");
    const int addressHigh = hexByteValue(line.data() + hexline::AddressAt);
    const int addressLow = hexByteValue(line.data() + hexline::AddressAt + 2);
    if ((addressHigh | addressLow) < 0)
        fail("address " + quotedField(line.substr(hexline::AddressAt, 4)) + " is not hexadecimal");
    const std::size_t needed = RecordTypePosition + 2 * static_cast<std::size_t>(count);
    if (line.size() < needed)
        fail("line is too short for its byte count " + quotedField(line.substr(hexline::ByteCountAt, 2)) + ": " +
             characters(line.size()) + ", " + std::to_string(needed) + " needed");

    std::array<std::uint8_t, 255> data;
    const char* digits = line.data() + RecordTypePosition;
    for (int i = 0; i < count; ++i) {
        const int value = hexByteValue(digits + 2 * i);
        if (value < 0)
            fail("data byte " + std::to_string(i + 1) + " " + quotedField(std::string_view(digits + 2 * i, 2)) +
                 " is not hexadecimal");
        data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
    }
    const auto address = static_cast<std::uint32_t>((addressHigh << 8) | addressLow);
    image.write(base + address, std::span<const std::uint8_t>(data.data(), static_cast<std::size_t>(count)));
}

// Acts on one line at a time, keeping the address digits in the caller's
// state and their numeric base at hand.
class LineReader {
public:
    LineReader(std::string_view fileName, HexAddressState& state, ImageFile& image)
        : fileName_(fileName), state_(state), image_(image), segmentBase_(segmentBase(state)),
          linearBase_(linearBase(state))
    {
    }

    // Returns true for the end record. A line kept only in part (continues
    // with more than white space) is passed with continues set.
    bool readLine(const char* text, std::size_t length, int lineNumber, bool continues = false)
    {
        if (!continues) {
            while (length > 0 && isTrailingSpace(text[length - 1]))
                --length;
        }
        if (length == 0)
            return false;
        requireColon(std::string_view(text, length), fileName_, lineNumber);
        if (length < RecordTypePosition)
            tooShortForType(fileName_, lineNumber, length);
        switch (text[RecordTypePosition - 1]) {
        case '0':
            sawDataRecord_ = true;
            storeDataRecord(std::string_view(text, length), segmentBase_ + linearBase_, image_, fileName_, lineNumber);
            return false;
        case '1': return true;
        case '2':
            segmentBase_ = static_cast<std::uint32_t>(digitAt(text, length, 10, lineNumber, "segment")) << 16;
            state_.SegmentDigit.assign(1, text[9]);
            return false;
        case '4':
            digitAt(text, length, 12, lineNumber, "linear");
            linearBase_ = text[11] == '1' ? LinearStep : 0;
            state_.LinearDigit.assign(1, text[11]);
            return false;
        default: return false;
        }
    }

    // A source without a data record would give an erased image, which no
    // unit should be given in place of its firmware.
    void requireDataRecord() const
    {
        if (!sawDataRecord_)
            throw FileError("use", std::string(fileName_), "it holds no data for the unit (no data record)");
    }

private:
    // The hexadecimal digit at position (from 1) of an address record.
    int digitAt(const char* text, std::size_t length, std::size_t position, int lineNumber, const char* kind)
    {
        if (length < position)
            throw HexError(std::string(fileName_), lineNumber,
                           "line is too short (" + characters(length) + "): the " + kind + " digit is at position " +
                               std::to_string(position));
        const int value = hexDigitValue(text[position - 1]);
        if (value < 0)
            throw HexError(std::string(fileName_), lineNumber,
                           std::string(kind) + " digit " + quotedField(std::string_view(text + position - 1, 1)) +
                               " is not hexadecimal");
        return value;
    }

    std::string_view fileName_;
    HexAddressState& state_;
    ImageFile& image_;
    std::uint32_t segmentBase_;
    std::uint32_t linearBase_;
    bool sawDataRecord_ = false;
};

// A line cut by the edge of a read block. Only its start matters (no field
// lies beyond position 519), so a very long line is kept in part, noting
// whether the rest holds more than white space.
class PendingLine {
public:
    static constexpr std::size_t KeptLength = 1024;

    bool active() const { return active_; }
    const std::string& text() const { return text_; }
    bool continues() const { return continues_; }

    void append(const char* first, const char* last)
    {
        active_ = true;
        const auto count = static_cast<std::size_t>(last - first);
        const std::size_t kept = std::min(count, KeptLength - text_.size());
        text_.append(first, kept);
        if (!continues_)
            continues_ = std::any_of(first + kept, last, [](char c) { return !isTrailingSpace(c); });
    }

    void clear()
    {
        active_ = continues_ = false;
        text_.clear();
    }

private:
    std::string text_;
    bool active_ = false;
    bool continues_ = false;
};

constexpr char CtrlZ = 0x1A; // end of a DOS text file

void readHexText(const HexTextFile& source, HexAddressState& state, ImageFile& image)
{
    FileHandle input = FileHandle::openForReading(source.path);
    LineReader reader(source.path, state, image);
    const std::size_t blockSize = std::max<std::size_t>(source.readBlockSize, 1);
    // Not zero-filled: a small file touches only the pages it is read into.
    const auto block = std::make_unique_for_overwrite<char[]>(blockSize);
    PendingLine pending;
    int lineNumber = 0;
    bool lineFeedEndsLastLine = false; // the block before ended in CR

    const auto readPending = [&] {
        const bool endRecord =
            reader.readLine(pending.text().data(), pending.text().size(), ++lineNumber, pending.continues());
        pending.clear();
        return endRecord;
    };
    const auto readLine = [&](const char* first, const char* last) {
        if (!pending.active())
            return reader.readLine(first, static_cast<std::size_t>(last - first), ++lineNumber);
        pending.append(first, last);
        return readPending();
    };

    for (;;) {
        const std::size_t got = input.read(block.get(), blockSize);
        if (got == 0)
            break;
        const char* p = block.get();
        const char* end = p + got;
        const auto* ctrlZ = static_cast<const char*>(std::memchr(p, CtrlZ, got));
        if (ctrlZ)
            end = ctrlZ;
        if (lineFeedEndsLastLine && p < end && *p == '\n')
            ++p;
        lineFeedEndsLastLine = false;

        // The next LF is looked up once and reused, so that text broken by
        // CR alone is not scanned again for every line.
        const char* nextLineFeed = nullptr;
        bool lineFeedSought = false;
        while (p < end) {
            if (!lineFeedSought || (nextLineFeed && nextLineFeed < p)) {
                nextLineFeed = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
                lineFeedSought = true;
            }
            const char* lineEnd = nextLineFeed ? nextLineFeed : end;
            const auto* carriageReturn =
                static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(lineEnd - p)));
            const char* terminator = carriageReturn ? carriageReturn : nextLineFeed;
            if (!terminator) {
                pending.append(p, end);
                break;
            }
            if (readLine(p, terminator)) {
                input.close();
                reader.requireDataRecord();
                return;
            }
            p = terminator + 1;
            if (*terminator == '\r') {
                if (p < end && *p == '\n')
                    ++p;
                else if (p == end)
                    lineFeedEndsLastLine = true;
            }
        }
        if (ctrlZ)
            break;
    }
    if (pending.active())
        readPending();
    input.close();
    reader.requireDataRecord();
}

} // namespace

void ReadIntelHex(const HexTextFile& source, HexAddressState& state, ImageFile& image)
{
    try {
        readHexText(source, state, image);
        image.save();
    } catch (...) {
        image.discard();
        throw;
    }
}

void ReadIntelHex(const HexMemo& source, HexAddressState& state, ImageFile& image)
{
    try {
        LineReader reader(source.name, state, image);
        int lineNumber = 0;
        for (const std::string& line : source.lines) {
            if (source.onLineRead)
                source.onLineRead(line);
            if (reader.readLine(line.data(), line.size(), ++lineNumber))
                break;
        }
        reader.requireDataRecord();
        image.save();
    } catch (...) {
        image.discard();
        throw;
    }
}

void WriteDataRecord(std::string_view line, const HexAddressState& state, ImageFile& image, const std::string& fileName,
                     int lineNumber)
{
    requireColon(line, fileName, lineNumber);
    storeDataRecord(line, segmentBase(state) + linearBase(state), image, fileName, lineNumber);
}

} // namespace firmware
