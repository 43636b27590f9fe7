/*
 * Builds temporary names beside an output. The constructor fixes the folder and a prefix made of a
 * dot, at most 200 characters of the file name, and a dot. fresh appends six random letters to
 * these, and isOurs recognises exactly that shape.
 */
#include "firmware/TemporaryName.h"

#include "common/PathNames.h"

#include <random>

namespace firmware {

namespace {

// Keeps the temporary name within the system's limit on a name's length.
constexpr std::size_t KeptNameLength = 200;
constexpr char TemporaryLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t TemporaryLetterCount = 6;

} // namespace

TemporaryNaming::TemporaryNaming(const std::string& path)
{
    const std::size_t nameStart = common::fileNameStart(path);
    folder_ = path.substr(0, nameStart);
    namePrefix_ = "." + path.substr(nameStart, KeptNameLength) + ".";
}

std::string TemporaryNaming::fresh() const
{
    std::random_device random;
    // sizeof counts the terminating NUL, so subtracting 2 gives the index of the last letter, 61,
    // out of the 62 letters.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof TemporaryLetters - 2);
    std::string name = folder_ + namePrefix_;
    for (std::size_t i = 0; i < TemporaryLetterCount; ++i)
        name += TemporaryLetters[pick(random)];
    return name;
}

bool TemporaryNaming::isOurs(std::string_view entry) const
{
    // The entry is a bare name without the folder. It needs the exact length, the prefix, and only
    // letters from the set after the prefix.
    return entry.size() == namePrefix_.size() + TemporaryLetterCount && entry.starts_with(namePrefix_) &&
           entry.find_first_not_of(TemporaryLetters, namePrefix_.size()) == std::string_view::npos;
}

} // namespace firmware
