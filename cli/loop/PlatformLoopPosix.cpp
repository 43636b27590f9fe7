/*
 * Makes this system's event loop on poll(2) and a POSIX serial backend, which is handed that loop
 * to watch its port.
 */
#include "cli/loop/PlatformLoop.h"

#include "cli/loop/PosixEventLoop.h"
#include "serial/PosixSerialBackend.h"

std::unique_ptr<EventLoop> makeEventLoop(std::chrono::milliseconds tick)
{
    return std::make_unique<PosixEventLoop>(tick);
}

std::unique_ptr<serial::SerialBackend> makeSerialBackend(EventLoop& loop)
{
    return std::make_unique<serial::PosixSerialBackend>(loop);
}
