#pragma once
// Where a backend on a file descriptor learns that its device has something
// to read (or has hung up): the command line's event loop.

#include <functional>

namespace serial {

class FdWatcher {
public:
    virtual ~FdWatcher() = default;
    // readable is called on the watcher's thread whenever fd has bytes, an
    // error or a hang-up, until unwatch(fd).
    virtual void watch(int fd, std::function<void()> readable) = 0;
    virtual void unwatch(int fd) = 0;
};

} // namespace serial
