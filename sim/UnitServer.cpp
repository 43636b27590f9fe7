/*
 * Runs one simulated unit against a pseudo-terminal on the wall clock. Each pass lets the serial
 * line catch up to the elapsed time and forwards what the unit sent, then sleeps in ppoll until
 * the line's next event, a signal or bytes from the PC. Signals stop the loop, power-cycle the
 * unit or move its jumpers. Once the unit vanishes, the device side is closed and only signals are
 * watched.
 */
#include "sim/UnitServer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <vector>

namespace sim {

namespace {

void writeReadyFile(const std::string& path, const std::string& device)
{
    // Written under another name and renamed, so a reader never sees half.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << device << "\n";
        // A temporary file that could not be opened leaves the stream failed, so the flush check
        // catches that case too.
        if (!out.flush())
            throw std::runtime_error("cannot write the ready file " + temporary);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot write the ready file " + path + ": " + std::strerror(errno));
}

} // namespace

UnitServer::UnitServer(const UnitsimOptions& options, std::ostream& log)
    : options(options), log(log), signals({SIGINT, SIGTERM, SIGUSR1, SIGUSR2}), start(std::chrono::steady_clock::now()),
      simulated(options.unit, 0), line(simulated), pty(options.linkPath)
{
}

int64_t UnitServer::elapsedUs() const
{
    // Microseconds on the steady clock since construction; this is the one time base handed to the
    // line for both directions.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}

void UnitServer::note(const std::string& text)
{
    if (!options.quiet)
        log << "unitsim: " << text << std::endl;
}

void UnitServer::serviceLine()
{
    std::vector<uint8_t> outgoing;
    // Bytes the line hands over up to now are gathered, then written to the pseudo-terminal in one
    // call.
    line.runTo(elapsedUs(), pty.pcBaud(), [&outgoing](uint8_t byte) { outgoing.push_back(byte); });
    if (!outgoing.empty())
        pty.send(outgoing.data(), outgoing.size());
    // This is checked after sending, so the unit's last bytes reach the PC before the device side
    // closes.
    if (simulated.vanished() && pty.isConnected()) {
        pty.disconnect();
        note("the unit has vanished; " + pty.devicePath() + " is closed");
    }
}

void UnitServer::readFromPc()
{
    uint8_t buffer[4096];
    while (pty.isConnected()) {
        const ssize_t n = pty.receive(buffer, sizeof buffer);
        if (n <= 0)
            return;
        // Each chunk is stamped with the time it was read and the rate the PC side has set at that
        // moment.
        line.pcSend(buffer, static_cast<std::size_t>(n), pty.pcBaud(), elapsedUs());
    }
}

bool UnitServer::handleSignals()
{
    // Drains the pending signals; a stop returns at once and leaves any later ones unhandled.
    while (const int signal = signals.next()) {
        if (signal == SIGINT || signal == SIGTERM)
            return false;
        if (signal == SIGUSR1) {
            line.powerCycleUnit(elapsedUs());
            note(std::string("power cycle: ") + stageName(simulated.stage()));
        } else if (signal == SIGUSR2) {
            simulated.setJumpers(!simulated.jumpersFitted());
            note(simulated.jumpersFitted() ? "jumpers fitted on JP2 and JP3 (read at the next power-up)"
                                           : "jumpers removed (read at the next power-up)");
        }
    }
    return true;
}

void UnitServer::run()
{
    if (!options.readyFile.empty())
        writeReadyFile(options.readyFile, pty.devicePath());
    note("ready on " + pty.linkPath() + " (" + pty.devicePath() + "), " +
         (simulated.jumpersFitted() ? "jumpers fitted" : "no jumpers"));

    while (true) {
        serviceLine();

        timespec timeout{};
        timespec* wait = nullptr;
        if (const std::optional<int64_t> next = line.nextEventUs()) {
            // An overdue event gives a zero timeout; with no event, ppoll waits without limit. For
            // example, next at 1,250,000 and elapsed 1,000,000 gives 0 s and 250,000,000 ns.
            const int64_t waitUs = std::max<int64_t>(0, *next - elapsedUs());
            timeout.tv_sec = static_cast<time_t>(waitUs / 1'000'000);
            timeout.tv_nsec = static_cast<long>(waitUs % 1'000'000) * 1000;
            wait = &timeout;
        }
        pollfd fds[2] = {{signals.fd(), POLLIN, 0}, {pty.masterFd(), POLLIN, 0}};
        // After a disconnect, only the signal handle is watched.
        const nfds_t count = pty.isConnected() ? 2 : 1;
        if (ppoll(fds, count, wait, nullptr) < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::string("waiting for the line failed: ") + std::strerror(errno));
        }
        if ((fds[0].revents & POLLIN) && !handleSignals())
            break;
        if (count == 2 && (fds[1].revents & POLLIN))
            readFromPc();
        else if (count == 2 && (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL))) {
            // The device side is held open, so this should not happen; if
            // it does, waiting on the dead handle would spin.
            pty.disconnect();
            note("lost " + pty.devicePath());
        }
    }
    // One last pass hands the PC what the unit sent up to the stop.
    serviceLine();
}

} // namespace sim
