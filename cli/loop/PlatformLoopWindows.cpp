/*
 * Makes this system's event loop on WaitForMultipleObjects and a Windows serial backend, which is
 * handed that loop to watch its port.
 */
#include "cli/loop/PlatformLoop.h"

#include "cli/loop/WinEventLoop.h"
#include "serial/WinSerialBackend.h"

std::unique_ptr<EventLoop> makeEventLoop(std::chrono::milliseconds tick)
{
    return std::make_unique<WinEventLoop>(tick);
}

std::unique_ptr<serial::SerialBackend> makeSerialBackend(EventLoop& loop)
{
    return std::make_unique<serial::WinSerialBackend>(loop);
}
