#pragma once
// Where a backend learns that its device has something to read (or has
// hung up): the command line's event loop, waiting in the system.

#include "serial/Waitable.h"

#include <functional>

namespace serial {

class Watcher {
public:
    virtual ~Watcher() = default;
    // ready is called on the watcher's thread whenever what is watched has
    // bytes, an error or a hang-up (a descriptor) or is signalled (an event),
    // until unwatch.
    virtual void watch(Waitable what, std::function<void()> ready) = 0;
    virtual void unwatch(Waitable what) = 0;
};

} // namespace serial
