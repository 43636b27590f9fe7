/*
 * Computes a SHA-256 digest with OpenSSL's EVP interface. The constructor starts the digest, add
 * feeds bytes in order, and hex finishes it and returns lowercase hexadecimal text.
 */
#include "firmware/FileSha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace firmware {

struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state(std::make_unique<State>())
{
    state->context = EVP_MD_CTX_new();
    // A missing context and a failed init both throw, so add and hex can assume a started digest.
    if (!state->context || EVP_DigestInit_ex(state->context, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256() = default;

void Sha256::add(const void* data, std::size_t size)
{
    if (EVP_DigestUpdate(state->context, data, size) != 1)
        throw std::runtime_error("SHA-256 failed");
}

std::string Sha256::hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // Finishing ends the digest, and size receives its length in bytes, 32 for SHA-256.
    if (EVP_DigestFinal_ex(state->context, digest, &size) != 1)
        throw std::runtime_error("SHA-256 failed");
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 0x0F];
    }
    return text;
}

} // namespace firmware
