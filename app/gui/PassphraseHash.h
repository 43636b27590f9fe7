#pragma once
// The engineer's passphrase as a profile keeps it: an Argon2id hash with a
// salt of its own, in the encoded form ("$argon2id$v=19$..."), never the
// passphrase itself.

#include <string>

// Throws std::runtime_error when the system gives no random salt or the
// hash cannot be made.
std::string hashPassphrase(const std::string& passphrase);
// Whether passphrase is the one encoded was made of; false for a hash that
// is no Argon2id hash.
bool passphraseMatches(const std::string& encoded, const std::string& passphrase);
