#pragma once
// Runs the built unitsim as a child process with its standard output and
// error in pipes. Waiting always has a limit and uses poll, never sleep.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace simtest {

class UnitsimProcess {
public:
    explicit UnitsimProcess(const std::vector<std::string>& args)
    {
        int out[2];
        int err[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        if (pipe2(err, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return;
        }
        stdoutFd = out[0];
        stderrFd = err[0];
        pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            std::vector<char*> argv;
            std::string program = UNITSIM_PATH;
            argv.push_back(program.data());
            std::vector<std::string> copy = args;
            for (std::string& arg : copy)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
    }

    ~UnitsimProcess()
    {
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (stdoutFd >= 0)
            ::close(stdoutFd);
        if (stderrFd >= 0)
            ::close(stderrFd);
    }

    UnitsimProcess(const UnitsimProcess&) = delete;
    UnitsimProcess& operator=(const UnitsimProcess&) = delete;

    // Reads standard error until it holds text; false at the limit or end.
    bool waitForLog(const std::string& text, int limitMs = 5000)
    {
        return readUntil(stderrFd, errText, text, limitMs);
    }

    void signal(int number) { kill(pid, number); }

    // Stops with SIGINT (or lets it end by itself) and returns the exit
    // status; -1 if it had not ended within the limit and was killed.
    int finish(bool interrupt = true, int limitMs = 5000)
    {
        if (pid <= 0)
            return -1;
        if (interrupt)
            kill(pid, SIGINT);
        const bool ended = readToEnd(stdoutFd, outText, limitMs);
        readToEnd(stderrFd, errText, 200);
        if (!ended)
            kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        exited = true;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& output() const { return outText; }
    const std::string& log() const { return errText; }

private:
    enum class Outcome { Done, Ended, TimedOut };

    static bool readUntil(int fd, std::string& text, const std::string& wanted, int limitMs)
    {
        return readWhile(fd, text, limitMs, [&] { return text.find(wanted) == std::string::npos; }) == Outcome::Done;
    }

    static bool readToEnd(int fd, std::string& text, int limitMs)
    {
        return readWhile(fd, text, limitMs, [] { return true; }) == Outcome::Ended;
    }

    template <typename More>
    static Outcome readWhile(int fd, std::string& text, int limitMs, More more)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (more()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return Outcome::TimedOut;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                return Outcome::Ended;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return Outcome::Done;
    }

    pid_t pid = -1;
    bool exited = false;
    int stdoutFd = -1;
    int stderrFd = -1;
    std::string outText;
    std::string errText;
};

} // namespace simtest
