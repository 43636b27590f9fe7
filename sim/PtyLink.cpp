/*
 * Creates a pseudo-terminal pair, keeps both ends open, and publishes the device side under a
 * symbolic link. The unit talks through the master, which is set non-blocking. The held slave lets
 * pcBaud() read the rate the PC set. The destructor closes both and removes the link only if it
 * still points at this device.
 */
#include "sim/PtyLink.h"

#include "sim/TtyBaud.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace sim {

namespace {

// errno is read when this is called, so it must be built right after the failing call.
std::runtime_error systemError(const std::string& what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

PtyLink::PtyLink(std::string linkPath) : link(std::move(linkPath))
{
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        throw systemError("cannot open a pseudo-terminal");
    // Any failure after the master opens closes what was opened and rethrows. linked is still
    // false, so no link is touched.
    try {
        if (grantpt(master) != 0 || unlockpt(master) != 0)
            throw systemError("cannot unlock the pseudo-terminal");
        const char* name = ptsname(master);
        if (!name)
            throw systemError("cannot name the pseudo-terminal");
        device = name;
        slave = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave < 0)
            throw systemError("cannot open " + device);
        const int flags = fcntl(master, F_GETFL);
        if (flags < 0 || fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0)
            throw systemError("cannot make " + device + " non-blocking");

        termios raw{};
        if (tcgetattr(slave, &raw) != 0)
            throw systemError("cannot read the settings of " + device);
        // Raw mode stops the line from translating or echoing bytes. 9600 is only the starting
        // rate until the PC sets its own.
        cfmakeraw(&raw);
        cfsetspeed(&raw, B9600);
        if (tcsetattr(slave, TCSANOW, &raw) != 0)
            throw systemError("cannot set " + device + " to raw mode");

        struct stat existing {};
        // An existing symbolic link is replaced, but any other file at the path is left alone and
        // construction fails.
        if (lstat(link.c_str(), &existing) == 0) {
            if (!S_ISLNK(existing.st_mode))
                throw std::runtime_error("refusing to replace " + link + ": it is not a symbolic link");
            if (unlink(link.c_str()) != 0)
                throw systemError("cannot remove the old link " + link);
        }
        if (symlink(device.c_str(), link.c_str()) != 0)
            throw systemError("cannot make the link " + link);
        linked = true;
    } catch (...) {
        disconnect();
        throw;
    }
}

PtyLink::~PtyLink()
{
    disconnect();
    removeLink();
}

void PtyLink::removeLink()
{
    if (!linked)
        return;
    linked = false;
    // Only our own link: somebody may have put another one there meanwhile.
    char target[4096];
    // One byte is kept back because readlink does not terminate the string. A target that is cut
    // short will not match device.
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n >= 0 && std::string(target, static_cast<std::size_t>(n)) == device)
        unlink(link.c_str());
}

uint32_t PtyLink::pcBaud() const
{
    return slave >= 0 ? ttyOutputBaud(slave) : 0;
}

void PtyLink::send(const uint8_t* data, std::size_t size)
{
    // Loops over partial writes and retries after EINTR. On any other error, including EAGAIN when
    // the master's buffer is full, the rest is dropped.
    while (master >= 0 && size > 0) {
        const ssize_t n = ::write(master, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

ssize_t PtyLink::receive(uint8_t* data, std::size_t size)
{
    if (master < 0) {
        errno = EBADF;
        return -1;
    }
    // The master is non-blocking, so with nothing waiting this returns -1 with EAGAIN.
    return ::read(master, data, size);
}

void PtyLink::disconnect()
{
    if (slave >= 0)
        ::close(slave);
    if (master >= 0)
        ::close(master);
    // Resetting to -1 makes a second call, such as the destructor's after an earlier disconnect,
    // close nothing twice.
    slave = -1;
    master = -1;
}

} // namespace sim
