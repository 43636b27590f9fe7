#pragma once
// The SHA-256 of a firmware file as the user gave it: unlike the records'
// 16-bit checksum it tells any two images apart.

#include <cstddef>
#include <memory>
#include <string>

namespace firmware {

// The system's SHA-256, fed in pieces.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const void* data, std::size_t size);
    // The digest in 64 lower-case hexadecimal digits; the hash is spent.
    std::string hex();

private:
    struct State;
    std::unique_ptr<State> state;
};

// Throws FileError naming the file when it cannot be read whole.
std::string FileSha256(const std::string& path);

} // namespace firmware
