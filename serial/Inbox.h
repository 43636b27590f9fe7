#pragma once
// Bytes a backend has taken from its device and not yet handed over: a read
// gives from here, never from the device.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace serial {

// Moves up to maxSize bytes from the front of inbox into data; the count.
inline int takeFromInbox(std::vector<uint8_t>& inbox, uint8_t* data, std::size_t maxSize)
{
    const std::size_t n = std::min(maxSize, inbox.size());
    std::copy(inbox.begin(), inbox.begin() + static_cast<std::ptrdiff_t>(n), data);
    inbox.erase(inbox.begin(), inbox.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<int>(n);
}

} // namespace serial
