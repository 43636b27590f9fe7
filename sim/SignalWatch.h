#pragma once
// Turns the signals unitsim obeys into a readable handle for its poll loop,
// instead of handlers that would need global state. The signals stay blocked
// while the watch lives.

#include <csignal>
#include <initializer_list>

namespace sim {

class SignalWatch {
public:
    // Throws std::runtime_error.
    explicit SignalWatch(std::initializer_list<int> signals);
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    int fd() const { return handle; }
    // The next pending signal, 0 if none.
    int next();

private:
    sigset_t mask{};
    sigset_t previous{};
    int handle = -1;
};

} // namespace sim
