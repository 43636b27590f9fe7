#include "firmware/IntelHexReader.h"

#include "firmware/FileError.h"
#include "firmware/FileHandle.h"
#include "common/HexDigits.h"
#include "firmware/HexError.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <concepts>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace firmware {

using common::hexByteValue;
using common::hexDigitValue;
using common::quotedField;

namespace {

constexpr std::size_t RecordTypePosition = hexline::DataAt; // the type digit is the last one before it
constexpr std::uint32_t LinearStep = 0x100000;
constexpr std::size_t MostWarnings = 20; // a file with thousands of faults still gives a readable list

bool isTrailingSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string characters(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " character" : " characters");
}

std::string hexText(std::uint32_t value, int digits)
{
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = common::UpperHexDigits[value & 0x0F];
    return text;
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

// The stated checksum against the one the other bytes of the record call
// for; empty when they agree. sum covers the byte count, address, type and
// data bytes.
std::string checksumMismatch(std::string_view line, std::size_t checksumAt, unsigned sum)
{
    if (line.size() < checksumAt + hexline::ChecksumDigits)
        return "line is too short for its record checksum: " + characters(line.size()) + ", " +
               std::to_string(checksumAt + hexline::ChecksumDigits) + " needed";
    const int stated = hexByteValue(line.data() + checksumAt);
    if (stated < 0)
        return "record checksum " + quotedField(line.substr(checksumAt, 2)) + " is not hexadecimal";
    const unsigned expected = (0x100 - (sum & 0xFF)) & 0xFF;
    if (static_cast<unsigned>(stated) != expected)
        return "record checksum is " + hexText(static_cast<std::uint32_t>(stated), 2) + ", the record sums to " +
               hexText(expected, 2);
    return {};
}

// The same for a record whose fields have not been read yet.
std::string checksumFault(std::string_view line)
{
    const int count = hexByteValue(line.data() + hexline::ByteCountAt);
    if (count < 0)
        return "byte count " + quotedField(line.substr(hexline::ByteCountAt, 2)) + " is not hexadecimal";
    const std::size_t checksumAt = RecordTypePosition + 2 * static_cast<std::size_t>(count);
    unsigned sum = 0;
    for (std::size_t at = hexline::ByteCountAt; at < checksumAt && at + 1 < line.size(); at += 2) {
        const int value = hexByteValue(line.data() + at);
        if (value < 0)
            return "characters " + quotedField(line.substr(at, 2)) + " at position " + std::to_string(at + 1) +
                   " are not hexadecimal";
        sum += static_cast<unsigned>(value);
    }
    return checksumMismatch(line, checksumAt, sum);
}

// A data record's fields, read but not yet written.
struct DataRecord {
    std::uint32_t address = 0;
    std::size_t count = 0;
    unsigned sum = 0; // of byte count, address, type and data
    std::array<std::uint8_t, 255> data;

    std::span<const std::uint8_t> bytes() const { return {data.data(), count}; }
};

DataRecord parseDataRecord(std::string_view line, std::string_view fileName, int lineNumber)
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

    DataRecord record;
    record.count = static_cast<std::size_t>(count);
    record.address = static_cast<std::uint32_t>((addressHigh << 8) | addressLow);
    const int type = hexByteValue(line.data() + RecordTypePosition - 2);
    record.sum = static_cast<unsigned>(count + addressHigh + addressLow + (type < 0 ? 0 : type));
    const char* digits = line.data() + RecordTypePosition;
    for (std::size_t i = 0; i < record.count; ++i) {
        const int value = hexByteValue(digits + 2 * i);
        if (value < 0)
            fail("data byte " + std::to_string(i + 1) + " " + quotedField(std::string_view(digits + 2 * i, 2)) +
                 " is not hexadecimal");
        record.data[i] = static_cast<std::uint8_t>(value);
        record.sum += static_cast<unsigned>(value);
    }
    return record;
}

// Which image bytes the source has written so far, and from which line, so
// that a record writing other values over them is caught and both lines
// named. Writing the same values again is harmless.
class WriteLedger {
public:
    explicit WriteLedger(std::size_t imageSize) : written_((imageSize + 63) / 64), imageSize_(imageSize) {}

    struct Overwrite {
        std::uint32_t offset;
        std::uint8_t before;
        std::uint8_t after;
    };

    // The first byte of data at offset that an earlier record wrote with
    // another value.
    std::optional<Overwrite> findOverwrite(std::uint32_t offset, std::span<const std::uint8_t> data,
                                           std::span<const std::uint8_t> image) const
    {
        std::optional<Overwrite> found;
        // Whole words of the bitmap at a time: most records write where
        // nothing was written before.
        forEachWord(offset, storedCount(offset, data.size()), [&](std::size_t word, std::uint64_t mask) {
            for (std::uint64_t earlier = written_[word] & mask; earlier && !found; earlier &= earlier - 1) {
                const std::size_t at = word * 64 + static_cast<std::size_t>(std::countr_zero(earlier));
                if (image[at] != data[at - offset])
                    found = Overwrite{static_cast<std::uint32_t>(at), image[at], data[at - offset]};
            }
        });
        return found;
    }

    void note(std::uint32_t offset, std::size_t size, int lineNumber)
    {
        const std::size_t count = storedCount(offset, size);
        if (count == 0)
            return;
        forEachWord(offset, count, [&](std::size_t word, std::uint64_t mask) { written_[word] |= mask; });
        writes_.push_back(Write{offset, static_cast<std::uint16_t>(count), lineNumber});
    }

    // The latest write wins, so the search runs from the end; it is slow, so
    // it is made only for a message.
    int lineThatWrote(std::size_t at) const
    {
        for (auto write = writes_.rbegin(); write != writes_.rend(); ++write)
            if (at >= write->offset && at < write->offset + write->count)
                return write->lineNumber;
        return 0;
    }

private:
    struct Write {
        std::uint32_t offset;
        std::uint16_t count;
        int lineNumber;
    };

    std::size_t storedCount(std::uint32_t offset, std::size_t size) const
    {
        return offset >= imageSize_ ? 0 : std::min(size, imageSize_ - offset);
    }
    // Calls use(word, mask) for the bits of bytes [first, first + count).
    template <class Use> static void forEachWord(std::size_t first, std::size_t count, Use use)
    {
        const std::size_t end = first + count;
        for (std::size_t at = first; at < end;) {
            const std::size_t low = at % 64;
            const std::size_t bits = std::min<std::size_t>(64 - low, end - at);
            const std::uint64_t mask = (bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1) << low;
            use(at / 64, mask);
            at += bits;
        }
    }

    std::vector<std::uint64_t> written_;
    std::vector<Write> writes_;
    std::size_t imageSize_;
};

// Acts on one line at a time, keeping the address digits in the caller's
// state and their numeric base at hand.
class LineReader {
public:
    LineReader(std::string_view fileName, HexAddressState& state, ImageFile& image, HexReadOptions options)
        : fileName_(fileName), state_(state), image_(image), options_(options), segmentBase_(segmentBase(state)),
          linearBase_(linearBase(state)), ledger_(image.bytes().size())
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
        const std::string_view line(text, length);
        requireColon(line, fileName_, lineNumber);
        if (length < RecordTypePosition)
            tooShortForType(fileName_, lineNumber, length);
        lastLine_ = lineNumber;
        switch (text[RecordTypePosition - 1]) {
        case '0': readDataRecord(line, lineNumber); return false;
        case '1':
            checkChecksum(line, lineNumber);
            endSeen_ = true;
            return true;
        case '2': readSegmentRecord(line, lineNumber); return false;
        case '4': readLinearRecord(line, lineNumber); return false;
        default: checkChecksum(line, lineNumber); return false;
        }
    }

    // The source has ended, after its end record or without one.
    HexReadReport finish(bool endedAtCtrlZ)
    {
        // A source without a data record would give an erased image, which
        // no unit should be given in place of its firmware.
        if (!sawDataRecord_)
            throw FileError("use", std::string(fileName_), "it holds no data for the unit (no data record)");
        if (!endSeen_)
            fault(lastLine_, endedAtCtrlZ ? "a Ctrl-Z ends the file before its end-of-file record"
                                          : "the file ends without an end-of-file record (it may have been cut short)");
        if (moreWarnings_ > 0)
            report_.warnings.push_back(std::string(fileName_) + ": " + std::to_string(moreWarnings_) +
                                       " more warnings");
        return std::move(report_);
    }

private:
    void readDataRecord(std::string_view line, int lineNumber)
    {
        sawDataRecord_ = true;
        const DataRecord record = parseDataRecord(line, fileName_, lineNumber);
        const std::size_t checksumAt = RecordTypePosition + 2 * record.count;
        if (const std::string mismatch = checksumMismatch(line, checksumAt, record.sum); !mismatch.empty())
            fault(lineNumber, mismatch);
        const std::uint32_t offset = segmentBase_ + linearBase_ + record.address;
        if (const auto overwrite = ledger_.findOverwrite(offset, record.bytes(), image_.bytes())) {
            fault(lineNumber, [&] {
                return "writes " + hexText(overwrite->after, 2) + " at image address " + hexText(overwrite->offset, 6) +
                       " over " + hexText(overwrite->before, 2) + " written by line " +
                       std::to_string(ledger_.lineThatWrote(overwrite->offset));
            });
        }
        ledger_.note(offset, record.count, lineNumber);
        image_.write(offset, record.bytes());
    }

    void readSegmentRecord(std::string_view line, int lineNumber)
    {
        const int digit = digitAt(line, 10, lineNumber, "segment");
        checkChecksum(line, lineNumber);
        const bool standardLength = checkAddressLength(line, lineNumber, "segment");
        segmentBase_ = static_cast<std::uint32_t>(digit) << 16;
        state_.SegmentDigit.assign(1, line[9]);
        // The digit rules follow the standard only for values N000.
        const int value = standardLength ? addressValue(line) : -1;
        if (value >= 0 && (value & 0x0FFF) != 0)
            warnAboutBase(lineNumber, "segment", value, static_cast<std::uint32_t>(value) << 4);
    }

    void readLinearRecord(std::string_view line, int lineNumber)
    {
        digitAt(line, 12, lineNumber, "linear");
        checkChecksum(line, lineNumber);
        const bool standardLength = checkAddressLength(line, lineNumber, "linear");
        linearBase_ = line[11] == '1' ? LinearStep : 0;
        state_.LinearDigit.assign(1, line[11]);
        // The digit rules follow the standard only for 0000 and 0010.
        const int value = standardLength ? addressValue(line) : -1;
        if (value > 0 && value != 0x0010)
            warnAboutBase(lineNumber, "linear", value, static_cast<std::uint32_t>(value) << 16);
    }

    void warnAboutBase(int lineNumber, const char* kind, int value, std::uint32_t standardBase)
    {
        warn(lineNumber, std::string("extended ") + kind + " address " +
                             hexText(static_cast<std::uint32_t>(value), 4) + " puts the data at base " +
                             hexText(segmentBase_ + linearBase_, 6) + ", where the Intel HEX standard puts it at " +
                             hexText(standardBase, standardBase > 0xFFFFFF ? 8 : 6));
    }

    void checkChecksum(std::string_view line, int lineNumber)
    {
        if (const std::string problem = checksumFault(line); !problem.empty())
            fault(lineNumber, problem);
    }

    // An address record must carry two bytes; the digit rules would take a
    // digit from wherever it stands otherwise. True for a byte count of 02.
    bool checkAddressLength(std::string_view line, int lineNumber, const char* kind)
    {
        const std::string_view count = line.substr(hexline::ByteCountAt, 2);
        if (hexByteValue(count.data()) == 2)
            return true;
        fault(lineNumber, std::string("extended ") + kind + " address record has byte count " + quotedField(count) +
                              ", not 02");
        return false;
    }

    // The four digits of an address record's value, or -1.
    static int addressValue(std::string_view line)
    {
        if (line.size() < RecordTypePosition + 4)
            return -1;
        const int high = hexByteValue(line.data() + RecordTypePosition);
        const int low = hexByteValue(line.data() + RecordTypePosition + 2);
        return (high | low) < 0 ? -1 : (high << 8) | low;
    }

    // The hexadecimal digit at position (from 1) of an address record.
    int digitAt(std::string_view line, std::size_t position, int lineNumber, const char* kind)
    {
        if (line.size() < position)
            throw HexError(std::string(fileName_), lineNumber,
                           "line is too short (" + characters(line.size()) + "): the " + kind +
                               " digit is at position " + std::to_string(position));
        const int value = hexDigitValue(line[position - 1]);
        if (value < 0)
            throw HexError(std::string(fileName_), lineNumber,
                           std::string(kind) + " digit " + quotedField(line.substr(position - 1, 1)) +
                               " is not hexadecimal");
        return value;
    }

    // A fault refuses the file unless forced; forced, it is a warning.
    // describe gives its text, made only when someone reads it.
    template <std::invocable Describe> void fault(int lineNumber, Describe describe)
    {
        if (!options_.force)
            throw HexCheckError(std::string(fileName_), lineNumber, describe());
        report_.forced = true;
        warn(lineNumber, [&] { return describe() + " (converted anyway)"; });
    }
    void fault(int lineNumber, const std::string& description)
    {
        fault(lineNumber, [&] { return description; });
    }

    template <std::invocable Describe> void warn(int lineNumber, Describe describe)
    {
        if (report_.warnings.size() < MostWarnings)
            report_.warnings.push_back(std::string(fileName_) + " line " + std::to_string(lineNumber) + ": " +
                                       describe());
        else
            ++moreWarnings_;
    }
    void warn(int lineNumber, const std::string& text)
    {
        warn(lineNumber, [&] { return text; });
    }

    std::string_view fileName_;
    HexAddressState& state_;
    ImageFile& image_;
    HexReadOptions options_;
    std::uint32_t segmentBase_;
    std::uint32_t linearBase_;
    WriteLedger ledger_;
    HexReadReport report_;
    std::size_t moreWarnings_ = 0;
    int lastLine_ = 0;
    bool sawDataRecord_ = false;
    bool endSeen_ = false;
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

HexReadReport readHexText(const HexTextFile& source, HexAddressState& state, ImageFile& image,
                          HexReadOptions options)
{
    FileHandle input = FileHandle::openForReading(source.path);
    LineReader reader(source.path, state, image, options);
    const std::size_t blockSize = std::max<std::size_t>(source.readBlockSize, 1);
    // Not zero-filled: a small file touches only the pages it is read into.
    const auto block = std::make_unique_for_overwrite<char[]>(blockSize);
    PendingLine pending;
    int lineNumber = 0;
    bool lineFeedEndsLastLine = false; // the block before ended in CR
    bool endedAtCtrlZ = false;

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
                return reader.finish(false);
            }
            p = terminator + 1;
            if (*terminator == '\r') {
                if (p < end && *p == '\n')
                    ++p;
                else if (p == end)
                    lineFeedEndsLastLine = true;
            }
        }
        if (ctrlZ) {
            endedAtCtrlZ = true;
            break;
        }
    }
    if (pending.active() && readPending()) {
        input.close();
        return reader.finish(false);
    }
    input.close();
    return reader.finish(endedAtCtrlZ);
}

} // namespace

HexReadReport ReadIntelHex(const HexTextFile& source, HexAddressState& state, ImageFile& image, HexReadOptions options)
{
    try {
        HexReadReport report = readHexText(source, state, image, options);
        image.save();
        return report;
    } catch (...) {
        image.discard();
        throw;
    }
}

HexReadReport ReadIntelHex(const HexMemo& source, HexAddressState& state, ImageFile& image, HexReadOptions options)
{
    try {
        LineReader reader(source.name, state, image, options);
        int lineNumber = 0;
        for (const std::string& line : source.lines) {
            if (source.onLineRead)
                source.onLineRead(line);
            if (reader.readLine(line.data(), line.size(), ++lineNumber))
                break;
        }
        HexReadReport report = reader.finish(false);
        image.save();
        return report;
    } catch (...) {
        image.discard();
        throw;
    }
}

void WriteDataRecord(std::string_view line, const HexAddressState& state, ImageFile& image, const std::string& fileName,
                     int lineNumber)
{
    requireColon(line, fileName, lineNumber);
    const DataRecord record = parseDataRecord(line, fileName, lineNumber);
    image.write(segmentBase(state) + linearBase(state) + record.address, record.bytes());
}

} // namespace firmware
