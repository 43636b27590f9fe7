/*
 * Computes a SHA-256 digest with Windows CNG. The constructor opens the algorithm provider and
 * creates a hash object on it, add feeds bytes in order, and hex finishes the hash and returns 64
 * lowercase hexadecimal characters.
 */
#include "firmware/FileSha256.h"

#include <windows.h>

#include <bcrypt.h>

#include <stdexcept>

namespace firmware {

struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // The hash is destroyed before the provider it was created from, and each handle is released
    // only if it was obtained.
    ~State()
    {
        if (hash)
            BCryptDestroyHash(hash);
        if (algorithm)
            BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

Sha256::Sha256() : state(std::make_unique<State>())
{
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&state->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !BCRYPT_SUCCESS(BCryptCreateHash(state->algorithm, &state->hash, nullptr, 0, nullptr, 0, 0)))
        throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256() = default;

void Sha256::add(const void* data, std::size_t size)
{
    // BCryptHashData takes a non-const pointer, which is why the cast is needed; the input bytes
    // are only read.
    auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
    while (size > 0) {
        // The length parameter is a 32-bit ULONG, so larger inputs go in 1 GiB pieces. A zero size
        // skips the loop and hashes nothing.
        const ULONG piece = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
        if (!BCRYPT_SUCCESS(BCryptHashData(state->hash, bytes, piece, 0)))
            throw std::runtime_error("SHA-256 failed");
        bytes += piece;
        size -= piece;
    }
}

std::string Sha256::hex()
{
    UCHAR digest[32];
    if (!BCRYPT_SUCCESS(BCryptFinishHash(state->hash, digest, sizeof digest, 0)))
        throw std::runtime_error("SHA-256 failed");
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (UCHAR byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

} // namespace firmware
