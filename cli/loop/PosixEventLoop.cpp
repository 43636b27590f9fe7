#include "cli/loop/PosixEventLoop.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace {

// The write end of the running loop's signal pipe; a handler may touch
// nothing else.
volatile sig_atomic_t signalWriteEnd = -1;

void onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalWriteEnd, &byte, 1);
    errno = saved;
}

constexpr int HandledSignals[] = {SIGINT, SIGTERM, SIGHUP};

} // namespace

PosixEventLoop::PosixEventLoop(std::chrono::milliseconds tick) : tick(tick)
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot set up signal handling");
    signalWriteEnd = signalPipe[1];
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : HandledSignals)
        ::sigaction(s, &action, nullptr);
}

PosixEventLoop::~PosixEventLoop()
{
    for (int s : HandledSignals)
        std::signal(s, SIG_DFL);
    signalWriteEnd = -1;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
}

// A descriptor always fits an int; the wider type is Windows' handles'.
void PosixEventLoop::watch(serial::Waitable fd, std::function<void()> readable)
{
    watched[static_cast<int>(fd)] = std::move(readable);
}

void PosixEventLoop::unwatch(serial::Waitable fd)
{
    watched.erase(static_cast<int>(fd));
}

void PosixEventLoop::handleSignals()
{
    char bytes[16];
    int count = 0;
    for (ssize_t n; (n = ::read(signalPipe[0], bytes, sizeof bytes)) > 0;)
        count += static_cast<int>(n);
    for (int i = 0; i < count && interruptHandler; ++i)
        interruptHandler();
}

int PosixEventLoop::run()
{
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now() + tick;
    while (!ended) {
        // Kept from turn to turn: the loop turns for every byte a unit sends.
        fds.assign(1, pollfd{signalPipe[0], POLLIN, 0});
        for (const auto& [fd, readable] : watched)
            fds.push_back({fd, POLLIN, 0});
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
        const int timeout = wait.count() > 0 ? static_cast<int>(wait.count()) : 0;
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR)
            throw std::runtime_error("poll failed");
        if (ready > 0) {
            if (fds[0].revents & POLLIN)
                handleSignals();
            for (std::size_t i = 1; i < fds.size() && !ended; ++i) {
                if (fds[i].revents == 0)
                    continue;
                // A handler may have unwatched this or another descriptor.
                auto it = watched.find(fds[i].fd);
                if (it == watched.end())
                    continue;
                auto readable = it->second;
                readable();
            }
        }
        if (!ended && Clock::now() >= next) {
            // A late tick is not made up for: the next one is a tick later.
            next += tick;
            if (next <= Clock::now())
                next = Clock::now() + tick;
            if (tickHandler)
                tickHandler();
        }
    }
    return *ended;
}
