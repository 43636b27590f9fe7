/*
 * Holds the file code shared by both platforms: failure results, the descriptor owner, names for
 * unusable file kinds, and reading a small file whole. readSmallFile opens through openForReading,
 * then calls readSome in a loop until end of file, an error, or a full buffer of maxBytes + 1
 * bytes. That one spare byte shows a file is too large without reading the rest of it. Every
 * failure leaves text empty, with failure set and errorNumber set when the system gave one.
 */
#include "common/SafeFile.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace common {

OpenedFile openRefused(std::string reason)
{
    OpenedFile result;
    result.failure = std::move(reason);
    return result;
}

OpenedFile openFailed(int errorNumber)
{
    // failure gets the system's text and errorNumber keeps the code, so missing() can test it.
    OpenedFile result = openRefused(std::strerror(errorNumber));
    result.errorNumber = errorNumber;
    return result;
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    // The self check keeps a move onto itself from closing its own descriptor. Otherwise the held
    // descriptor is closed before the other's is taken.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

int UniqueFd::release() noexcept
{
    // Leaves -1 behind, so the destructor no longer closes the descriptor handed out.
    return std::exchange(fd_, -1);
}

void UniqueFd::reset() noexcept
{
    if (fd_ >= 0)
        closeFd(std::exchange(fd_, -1));
}

// A name below a plain file cannot be there either.
bool OpenedFile::missing() const
{
    return errorNumber == ENOENT || errorNumber == ENOTDIR;
}

bool SmallFile::missing() const
{
    return errorNumber == ENOENT || errorNumber == ENOTDIR;
}

const char* unusableKind(FileKind kind)
{
    switch (kind) {
    case FileKind::Directory: return "a directory";
    case FileKind::Fifo: return "a FIFO";
    case FileKind::Socket: return "a socket";
    case FileKind::Device: return "a device";
    case FileKind::Regular:
    case FileKind::SymbolicLink:
    case FileKind::Other: break;
    }
    return nullptr;
}

std::string notAFile(FileKind kind)
{
    const char* name = unusableKind(kind);
    return name ? std::string("it is ") + name + ", not a file" : "it is not a regular file";
}

SmallFile readSmallFile(const std::string& path, std::size_t maxBytes)
{
    SmallFile result;
    OpenedFile file = openForReading(path);
    if (!file.ok()) {
        result.failure = file.failure;
        result.errorNumber = file.errorNumber;
        return result;
    }
    // One byte past the limit: with maxBytes 4096, filling byte 4097 proves the file is too large.
    result.text.resize(maxBytes + 1);
    std::size_t filled = 0;
    while (filled < result.text.size()) {
        const std::ptrdiff_t got = readSome(file.fd.get(), result.text.data() + filled, result.text.size() - filled);
        if (got == 0)
            break;
        if (got < 0) {
            // A read interrupted by a signal transferred nothing, so it is retried.
            if (errno == EINTR)
                continue;
            result.errorNumber = errno;
            result.failure = std::strerror(errno);
            result.text.clear();
            return result;
        }
        filled += static_cast<std::size_t>(got);
    }
    // filled passes maxBytes only when the spare byte was read, so a file of exactly maxBytes is
    // accepted.
    if (filled > maxBytes) {
        result.text.clear();
        result.failure = "it is larger than " + std::to_string(maxBytes) + " bytes, too large for a settings file";
        return result;
    }
    result.text.resize(filled);
    return result;
}

} // namespace common
