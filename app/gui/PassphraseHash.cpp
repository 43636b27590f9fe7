/*
 * Turns a passphrase into a self-describing Argon2id string, and checks a passphrase against such
 * a string. hashPassphrase takes a fresh 16-byte salt from /dev/urandom on every call, so two
 * hashes of the same passphrase differ. passphraseMatches needs no salt or costs of its own,
 * because argon2id_verify reads them back out of the encoded string.
 */
#include "app/gui/PassphraseHash.h"

#include <argon2.h>

#include <fstream>
#include <stdexcept>
#include <vector>

namespace {

// OWASP's least for Argon2id: 19 MiB, two passes, one lane.
constexpr uint32_t Passes = 2;
constexpr uint32_t MemoryKiB = 19 * 1024;
constexpr uint32_t Lanes = 1;
constexpr std::size_t SaltBytes = 16;
constexpr std::size_t HashBytes = 32;

} // namespace

std::string hashPassphrase(const std::string& passphrase)
{
    std::vector<unsigned char> salt(SaltBytes);
    std::ifstream random("/dev/urandom", std::ios::binary);
    if (!random.read(reinterpret_cast<char*>(salt.data()), static_cast<std::streamsize>(salt.size())))
        throw std::runtime_error("Cannot read /dev/urandom for the passphrase's salt");
    // The library sizes the buffer for exactly these costs and these salt and hash lengths, with
    // room for the terminating zero.
    std::vector<char> encoded(argon2_encodedlen(Passes, MemoryKiB, Lanes, SaltBytes, HashBytes, Argon2_id));
    const int result = argon2id_hash_encoded(Passes, MemoryKiB, Lanes, passphrase.data(), passphrase.size(), salt.data(),
                                             salt.size(), HashBytes, encoded.data(), encoded.size());
    if (result != ARGON2_OK)
        throw std::runtime_error(std::string("Cannot hash the passphrase: ") + argon2_error_message(result));
    // The string ends at that zero, so any unused room left in the buffer is dropped.
    return encoded.data();
}

bool passphraseMatches(const std::string& encoded, const std::string& passphrase)
{
    return argon2id_verify(encoded.c_str(), passphrase.data(), passphrase.size()) == ARGON2_OK;
}
