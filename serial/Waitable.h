#pragma once
// What the command line's event loop waits on for a port: a file descriptor
// on POSIX, an event HANDLE on Windows. One integer type holds either, so the
// loop's interface is the same on both.

#include <cstdint>

namespace serial {

using Waitable = std::intptr_t;

} // namespace serial
