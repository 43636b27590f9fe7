#pragma once
// Reads Intel HEX records into a binary image. The address is placed by
// fixed character positions: 1 the colon, 2-3 byte count, 4-7 address, 9 the
// record type's second digit, data digits from 10. Extended address records
// set one digit each in a state the caller holds.
// Beyond those rules the reader refuses what would put other firmware into a
// unit than the file's author meant: a record whose checksum does not match,
// a file without its end record, an address record of the wrong length and
// data written over with other values. Forcing lets these through as
// warnings.

#include "firmware/ImageFile.h"

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace firmware {

// Character positions in an Intel HEX line, from 0 (the colon).
namespace hexline {
inline constexpr std::size_t ByteCountAt = 1; // two digits
inline constexpr std::size_t AddressAt = 3;   // four digits
inline constexpr std::size_t TypeDigitAt = 8; // the record type's second digit
inline constexpr std::size_t DataAt = 9;      // then the data digits, then two checksum digits
inline constexpr std::size_t ChecksumDigits = 2;
} // namespace hexline

struct HexAddressState {
    std::string SegmentDigit;      // first digit of the latest type 02 value; empty at start, never cleared
    std::string LinearDigit = "0"; // third digit of the latest type 04 value; "1" adds 0x100000
};

// An Intel HEX text file, read in large blocks.
struct HexTextFile {
    std::string path;
    std::size_t readBlockSize = std::size_t{1} << 20; // small sizes let tests cross block edges often
};

struct HexReadOptions {
    // Faults are let through as warnings and the digit rules alone decide,
    // for a maker's file whose generator is known to write them.
    bool force = false;
};

// What a conversion that went through has to tell.
struct HexReadReport {
    // "<file> line <n>: <text>": address values that the digit rules place
    // elsewhere than the standard does, and faults let through by force.
    std::vector<std::string> warnings;
    bool forced = false; // a fault was let through
};

// Intel HEX lines held in memory, such as a built-in image.
struct HexMemo {
    std::string name; // names the lines in error messages
    std::span<const std::string> lines;
    std::function<void(const std::string&)> onLineRead; // sees each line as it is read
};

// Writes every data record up to the end record (type 01) into the image and
// saves the image. Blank lines and trailing white space are skipped; lines
// with another record type are ignored. Lines may end in LF, CR LF or CR, and
// a Ctrl-Z ends a text file.
// Throws HexError for a line that does not begin with ':', whose read fields
// are not hexadecimal or which is shorter than the positions read;
// HexCheckError (unless forced) for a record checksum that does not match,
// no end record before the end of the source, an extended address record
// whose byte count is not 02, and data written over with other values;
// FileError for a failed read or write, and for a source without a data
// record (type 00) before its end; on any of them the image is discarded.
HexReadReport ReadIntelHex(const HexTextFile& source, HexAddressState& state, ImageFile& image,
                           HexReadOptions options = {});
HexReadReport ReadIntelHex(const HexMemo& source, HexAddressState& state, ImageFile& image,
                           HexReadOptions options = {});

// Writes the data bytes of one data record line (up to 255) at
// SegmentDigit followed by the 4 address digits, plus 0x100000 when
// LinearDigit is "1". Bytes beyond the image's end are dropped. fileName and
// lineNumber only go into a HexError, as for ReadIntelHex.
void WriteDataRecord(std::string_view line, const HexAddressState& state, ImageFile& image,
                     const std::string& fileName = {}, int lineNumber = 0);

} // namespace firmware
