#include "serial/PosixSerialBackend.h"

#include "serial/DeviceAccess.h"
#include "serial/Inbox.h"
#include "serial/LowLatency.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace serial {

namespace {

// The rates the component offers, as the system names them.
bool speedOf(uint32_t rate, speed_t& speed)
{
    switch (rate) {
    case 300: speed = B300; return true;
    case 600: speed = B600; return true;
    case 1200: speed = B1200; return true;
    case 2400: speed = B2400; return true;
    case 4800: speed = B4800; return true;
    case 9600: speed = B9600; return true;
    case 19200: speed = B19200; return true;
    case 38400: speed = B38400; return true;
    case 57600: speed = B57600; return true;
    case 115200: speed = B115200; return true;
    default: return false;
    }
}

bool hungUp(int fd)
{
    pollfd state{fd, POLLIN, 0};
    return ::poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// A message is one write; a full output queue is waited for this long
// before the rest of it is given up.
constexpr int WriteWaitMs = 2000;

} // namespace

PosixSerialBackend::PosixSerialBackend(Watcher& watcher, LatencyRequest requestLowLatency)
    : watcher(watcher),
      latencyRequest(std::move(requestLowLatency))
{
}

PosixSerialBackend::~PosixSerialBackend()
{
    close();
}

int PosixSerialBackend::open(const std::string& name, int, int)
{
    close();
    lost.clear();
    denied.clear();
    device = name;
    const int opened = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0) {
        const int error = errno;
        lost = std::strerror(error);
        switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO: return IE_BADID;
        case EACCES:
        case EPERM:
        case EBUSY: denied = groupThatMayUse(name); return IE_OPEN;
        default: return IE_HARDWARE;
        }
    }
    termios mode{};
    if (::tcgetattr(opened, &mode) != 0) {
        lost = std::strerror(errno);
        ::close(opened);
        return IE_HARDWARE;
    }
    // One program at a time on a port, as other serial tools agree.
    if (::flock(opened, LOCK_EX | LOCK_NB) != 0) {
        lost = portInUseReason(name);
        ::close(opened);
        return IE_OPEN;
    }
    ::cfmakeraw(&mode);
    mode.c_cflag |= CLOCAL | CREAD;
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    if (::tcsetattr(opened, TCSANOW, &mode) != 0) {
        lost = std::strerror(errno);
        ::close(opened);
        return IE_HARDWARE;
    }
    fd = opened;
    // A driver that cannot (a pseudo-terminal, a plain UART) stays as it is.
    (void)latencyRequest(fd);
    watcher.watch(fd, [this] { readable(); });
    return 1;
}

void PosixSerialBackend::close()
{
    if (fd < 0)
        return;
    watcher.unwatch(fd);
    ::close(fd);
    fd = -1;
    inbox.clear();
    pending = 0;
}

void PosixSerialBackend::lose(int error)
{
    lost = std::strerror(error);
    close();
}

std::string PosixSerialBackend::lastError() const
{
    return lostDeviceReason(device, lost);
}

bool PosixSerialBackend::drain()
{
    uint8_t block[4096];
    for (bool first = true;; first = false) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got > 0) {
            inbox.insert(inbox.end(), block, block + got);
            // A short read took all there was.
            if (static_cast<std::size_t>(got) < sizeof block)
                return true;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        // A raw tty reads nothing as 0 bytes too; only a hang-up (a pulled
        // adapter) is its end.
        if (got == 0 && (!first || !hungUp(fd)))
            return true;
        // The end of the device: a pulled adapter, the other end of a
        // pseudo-terminal closed.
        lose(got == 0 ? ENODEV : errno);
        return false;
    }
}

void PosixSerialBackend::readable()
{
    if (fd < 0)
        return;
    const std::size_t before = inbox.size();
    const bool open = drain();
    if (inbox.size() > before)
        pending |= EV_RXCHAR;
    if (inbox.size() > before || !open)
        raiseNotify();
}

int PosixSerialBackend::applySettings(const LineSettings& s)
{
    if (fd < 0)
        return IE_NOPEN;
    termios mode{};
    if (::tcgetattr(fd, &mode) != 0)
        return IE_DEFAULT;
    speed_t speed = B0;
    if (!speedOf(s.baudRate, speed))
        return IE_BAUDRATE;
    if (s.dataBits != 7 && s.dataBits != 8)
        return IE_BYTESIZE;
    ::cfsetispeed(&mode, speed);
    ::cfsetospeed(&mode, speed);
    mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    mode.c_cflag |= s.dataBits == 7 ? CS7 : CS8;
    switch (s.parity) {
    case Parity::None: break;
    case Parity::Odd: mode.c_cflag |= PARENB | PARODD; break;
    case Parity::Even: mode.c_cflag |= PARENB; break;
    case Parity::Mark: mode.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case Parity::Space: mode.c_cflag |= PARENB | CMSPAR; break;
    }
    if (s.stopBits == 2)
        mode.c_cflag |= CSTOPB;
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    if (s.checkParity && s.parity != Parity::None)
        mode.c_iflag |= INPCK;
    // DTR/DSR flow has no termios form; the line runs without flow control then.
    if (s.flow == FlowControl::RtsCts)
        mode.c_cflag |= CRTSCTS;
    else if (s.flow == FlowControl::XonXoff)
        mode.c_iflag |= IXON | IXOFF;
    mode.c_cc[VSTART] = s.xonChar;
    mode.c_cc[VSTOP] = s.xoffChar;
    return ::tcsetattr(fd, TCSANOW, &mode) == 0 ? 0 : IE_DEFAULT;
}

int PosixSerialBackend::write(const uint8_t* data, std::size_t size)
{
    std::size_t done = 0;
    while (fd >= 0 && done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd room{fd, POLLOUT, 0};
            if (::poll(&room, 1, WriteWaitMs) > 0 && (room.revents & POLLOUT))
                continue;
            break;
        }
        lose(n < 0 ? errno : EIO);
        raiseNotify();
        break;
    }
    if (done > 0 && done == size) {
        pending |= EV_TXEMPTY;
        raiseNotify();
    }
    return static_cast<int>(done);
}

int PosixSerialBackend::read(uint8_t* data, std::size_t maxSize)
{
    // Only what the loop has taken in: a read of the device here would
    // mostly find nothing, a system call for each.
    return takeFromInbox(inbox, data, maxSize);
}

void PosixSerialBackend::flush(Queue queue)
{
    if (fd < 0)
        return;
    if (queue == Queue::Receive) {
        ::tcflush(fd, TCIFLUSH);
        inbox.clear();
    } else {
        ::tcflush(fd, TCOFLUSH);
    }
}

int PosixSerialBackend::bytesWaiting(Queue queue) const
{
    if (fd < 0)
        return 0;
    int queued = 0;
    if (::ioctl(fd, queue == Queue::Receive ? FIONREAD : TIOCOUTQ, &queued) != 0)
        queued = 0;
    return queue == Queue::Receive ? queued + static_cast<int>(inbox.size()) : queued;
}

unsigned PosixSerialBackend::takeEvents()
{
    unsigned events = pending;
    pending = 0;
    if (!inbox.empty())
        events |= EV_RXCHAR;
    return events;
}

} // namespace serial
