/*
 * Blocks the given signals and reads them through a signalfd. The previous mask is restored on
 * failure and in the destructor.
 */
#include "sim/SignalWatch.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

namespace sim {

SignalWatch::SignalWatch(std::initializer_list<int> signals)
{
    sigemptyset(&mask);
    for (int signal : signals)
        sigaddset(&mask, signal);
    // Blocking comes first so the signals queue for reading instead of taking their default
    // action.
    if (sigprocmask(SIG_BLOCK, &mask, &previous) != 0)
        throw std::runtime_error(std::string("cannot block signals: ") + std::strerror(errno));
    handle = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
    if (handle < 0) {
        const int error = errno;
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        throw std::runtime_error(std::string("cannot watch signals: ") + std::strerror(error));
    }
}

SignalWatch::~SignalWatch()
{
    ::close(handle);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

int SignalWatch::next()
{
    signalfd_siginfo info{};
    // The handle is non-blocking, so a read with no signal pending fails and yields 0.
    if (::read(handle, &info, sizeof info) != static_cast<ssize_t>(sizeof info))
        return 0;
    return static_cast<int>(info.ssi_signo);
}

} // namespace sim
