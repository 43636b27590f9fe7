#pragma once
// The event loop and the serial backend of this system, made for the
// command line.

#include "cli/loop/EventLoop.h"
#include "serial/SerialBackend.h"

#include <chrono>
#include <memory>

std::unique_ptr<EventLoop> makeEventLoop(std::chrono::milliseconds tick);
// A backend whose port the loop watches.
std::unique_ptr<serial::SerialBackend> makeSerialBackend(EventLoop& loop);
