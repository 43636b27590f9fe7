/*
 * Streams a file through Sha256 in 64 KiB reads and returns its hex digest.
 */
#include "firmware/FileSha256.h"

#include "firmware/FileHandle.h"

#include <array>

namespace firmware {

std::string FileSha256(const std::string& path)
{
    FileHandle file = FileHandle::openForReading(path);
    Sha256 hash;
    std::array<char, 1 << 16> buffer;
    // A read of zero bytes ends the loop.
    while (const std::size_t got = file.read(buffer.data(), buffer.size()))
        hash.add(buffer.data(), got);
    return hash.hex();
}

} // namespace firmware
