#pragma once
// A small PC side for the pseudo-terminal tests, on plain termios: it opens
// the link, sets the rate, writes bytes and reads replies with poll and a
// limit.

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace simtest {

class PtyClient {
public:
    explicit PtyClient(const std::string& path, speed_t speed)
    {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0)
            setSpeed(speed);
    }
    ~PtyClient()
    {
        if (fd >= 0)
            ::close(fd);
    }
    PtyClient(const PtyClient&) = delete;
    PtyClient& operator=(const PtyClient&) = delete;

    bool isOpen() const { return fd >= 0; }

    void setSpeed(speed_t speed)
    {
        termios settings{};
        tcgetattr(fd, &settings);
        cfmakeraw(&settings);
        cfsetspeed(&settings, speed);
        tcsetattr(fd, TCSANOW, &settings);
    }

    void send(const std::string& bytes) { (void)!::write(fd, bytes.data(), bytes.size()); }

    // Everything received up to and including wanted, or "" if it does not
    // come within the limit; the rest stays for the next call.
    std::string readUntil(const std::string& wanted, int limitMs = 5000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (true) {
            const std::size_t at = pending.find(wanted);
            if (at != std::string::npos) {
                std::string reply = pending.substr(0, at + wanted.size());
                pending.erase(0, at + wanted.size());
                return reply;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0 || !receive(static_cast<int>(left)))
                return "";
        }
    }

    // Sends request again every periodMs, as the PC does, until wanted comes.
    std::string sendUntil(const std::string& request, const std::string& wanted, int tries, int periodMs)
    {
        for (int i = 0; i < tries; ++i) {
            send(request);
            const std::string reply = readUntil(wanted, periodMs);
            if (!reply.empty())
                return reply;
        }
        return "";
    }

    // True once the device has hung up or gone, within the limit.
    bool waitForHangUp(int limitMs = 5000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (true) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0)
                return false;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0)
                continue;
            if (p.revents & (POLLHUP | POLLERR))
                return true;
            char buffer[256];
            if (::read(fd, buffer, sizeof buffer) <= 0)
                return true;
        }
    }

private:
    bool receive(int limitMs)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, limitMs) <= 0 || !(p.revents & POLLIN))
            return false;
        char buffer[1024];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        pending.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int fd = -1;
    std::string pending;
};

} // namespace simtest
