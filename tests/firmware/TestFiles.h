#pragma once
// Files for the firmware tests: a scratch directory removed afterwards,
// whole-file reads and writes.

#include "tests/support/FileSizeLimit.h"
#include "tests/support/Platform.h"
#include "tests/support/TempDir.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace firmware::test {

using Bytes = std::vector<std::uint8_t>;

// The shared scratch directory, named the way these tests use it.
class TempDir : public ::TempDir {
public:
    std::string path(const std::string& name) const { return file(name); }
    // Without the trailing '/'.
    std::string dir() const { return ::TempDir::path().substr(0, ::TempDir::path().size() - 1); }
};

// Makes a write fail with "File too large" part-way.
using ::FileSizeLimit;

Bytes readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
void writeFile(const std::string& path, const Bytes& bytes);
bool fileExists(const std::string& path);
// Without following a symbolic link.
bool isRegularFile(const std::string& path);
// The names in a directory, sorted: shows a temporary file left behind.
std::vector<std::string> directoryNames(const std::string& dir);

Bytes randomBytes(std::size_t count, unsigned seed);

// An Intel HEX data record (type 00) with a correct checksum.
std::string dataLine(std::uint16_t address, const Bytes& data);
// An address record of the given type (02, 04) with a 4-digit value.
std::string addressLine(int type, const std::string& value);
inline const std::string EndLine = ":00000001FF";

} // namespace firmware::test
