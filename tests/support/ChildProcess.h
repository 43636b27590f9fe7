#pragma once
// The one way tests start a program: its output collected through pipes,
// every wait bounded by a limit and done with poll, never with sleep.

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

class ChildProcess {
public:
    struct Options {
        // NAME=VALUE, in place of a variable of that name in the test's own.
        std::vector<std::string> env{};
        // Empty: the test's own.
        std::string workingDirectory{};
        // Written to standard input, which is then closed; nothing: /dev/null.
        std::optional<std::string> input{};
        // Standard input stays open for send() after input is written.
        bool keepInputOpen = false;
        // Standard error kept apart in errors(); else it goes into text().
        bool separateErrors = false;
    };

    // args[0] is the program's path; PATH is not searched.
    explicit ChildProcess(std::vector<std::string> args) : ChildProcess(std::move(args), Options{}) {}
    ChildProcess(std::vector<std::string> args, Options options)
        : keepInputOpen(options.keepInputOpen), pendingInput(options.keepInputOpen ? options.input.value_or("") : options.input)
    {
        // All the child needs is made here: between fork and exec only
        // async-signal-safe calls are allowed.
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> envText = environment(options.env);
        std::vector<char*> envp;
        for (std::string& e : envText)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const char* dir = options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();

        Pipe out, err, in;
        if (!out.open() || (options.separateErrors && !err.open()) || (pendingInput && !in.open()))
            return;
        const int devnull = pendingInput ? -1 : ::open("/dev/null", O_RDONLY | O_CLOEXEC);

        pid = ::fork();
        if (pid == 0) {
            ::dup2(out.write, STDOUT_FILENO);
            ::dup2(options.separateErrors ? err.write : out.write, STDERR_FILENO);
            ::dup2(pendingInput ? in.read : devnull, STDIN_FILENO);
            if (dir && ::chdir(dir) != 0)
                _exit(127);
            ::execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        if (devnull >= 0)
            ::close(devnull);
        if (pid < 0)
            return;
        outFd = out.takeRead();
        errFd = err.takeRead();
        inFd = in.takeWrite();
        if (inFd >= 0)
            ::fcntl(inFd, F_SETFL, ::fcntl(inFd, F_GETFL) | O_NONBLOCK);
        exitFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    }

    ~ChildProcess()
    {
        if (pid > 0 && !exited) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        for (int fd : {outFd, errFd, inFd, exitFd})
            if (fd >= 0)
                ::close(fd);
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid > 0; }

    // Reads until the output holds text; false at the limit or at its end.
    bool waitForOutput(const std::string& text, int limitMs) { return waitFor(output, text, limitMs); }
    // The same for standard error, when it is kept apart.
    bool waitForErrors(const std::string& text, int limitMs) { return waitFor(errorText, text, limitMs); }
    // More for standard input, kept open (keepInputOpen); written as the
    // child reads.
    void send(const std::string& text)
    {
        if (inFd < 0 || !pendingInput)
            return;
        *pendingInput += text;
        pump(0, false);
    }

    // The exit status (128 + the signal when a signal ended it), or -1 when
    // it has not ended within the limit; it is killed when this object goes.
    int wait(int limitMs)
    {
        if (pid <= 0)
            return -1;
        const auto end = deadline(limitMs);
        while (!reaped()) {
            const int left = leftMs(end);
            if (left <= 0)
                return -1;
            // Without a descriptor for its end, look again now and then.
            pump(exitFd >= 0 ? left : std::min(left, 50), true);
        }
        // What it wrote last; a grandchild may still hold the pipes open.
        while (pump(0, false)) {
        }
        return status;
    }

    void signal(int number)
    {
        if (pid > 0 && !exited)
            ::kill(pid, number);
    }

    // Standard output, with standard error unless kept apart.
    const std::string& text() const { return output; }
    const std::string& errors() const { return errorText; }

private:
    struct Pipe {
        int read = -1;
        int write = -1;
        bool open()
        {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0)
                return false;
            read = fds[0];
            write = fds[1];
            return true;
        }
        int takeRead()
        {
            closeFd(write);
            return std::exchange(read, -1);
        }
        int takeWrite()
        {
            closeFd(read);
            return std::exchange(write, -1);
        }
        ~Pipe()
        {
            closeFd(read);
            closeFd(write);
        }
        static void closeFd(int& fd)
        {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    };

    using Clock = std::chrono::steady_clock;

    static Clock::time_point deadline(int limitMs) { return Clock::now() + std::chrono::milliseconds(limitMs); }
    static int leftMs(Clock::time_point end)
    {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    }

    static std::vector<std::string> environment(const std::vector<std::string>& changes)
    {
        std::vector<std::string> all;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            const bool replaced = std::any_of(changes.begin(), changes.end(), [&](const std::string& change) {
                return change.compare(0, name.size(), name) == 0;
            });
            if (!replaced)
                all.push_back(entry);
        }
        all.insert(all.end(), changes.begin(), changes.end());
        return all;
    }

    bool reaped()
    {
        int result = 0;
        if (!exited && ::waitpid(pid, &result, WNOHANG) == pid) {
            exited = true;
            status = WIFEXITED(result) ? WEXITSTATUS(result) : 128 + WTERMSIG(result);
        }
        return exited;
    }

    bool waitFor(const std::string& collected, const std::string& text, int limitMs)
    {
        const auto end = deadline(limitMs);
        while (collected.find(text) == std::string::npos) {
            const int left = leftMs(end);
            if (left <= 0 || (outFd < 0 && errFd < 0))
                return false;
            pump(left, false);
        }
        return true;
    }

    // Waits up to the limit for a pipe (or, watching for it, the child's
    // end), then reads what came and feeds the input; true when bytes moved.
    bool pump(int limitMs, bool watchExit)
    {
        pollfd fds[4];
        int* owners[4];
        nfds_t count = 0;
        for (int* fd : {&outFd, &errFd, &inFd, &exitFd}) {
            if (*fd < 0 || (fd == &exitFd && !watchExit) || (fd == &inFd && keepInputOpen && pendingInput->empty()))
                continue;
            fds[count] = {*fd, static_cast<short>(fd == &inFd ? POLLOUT : POLLIN), 0};
            owners[count++] = fd;
        }
        if (::poll(fds, count, limitMs) <= 0)
            return false;
        bool moved = false;
        for (nfds_t i = 0; i < count; ++i) {
            int& fd = *owners[i];
            if (fds[i].revents == 0 || &fd == &exitFd)
                continue;
            if (&fd == &inFd) {
                moved = feedInput() || moved;
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                (&fd == &errFd ? errorText : output).append(buffer, static_cast<std::size_t>(n));
                moved = true;
            } else if (n == 0 || errno != EINTR) {
                ::close(fd);
                fd = -1;
            }
        }
        return moved;
    }

    bool feedInput()
    {
        // A child that has gone must not take the test with it by SIGPIPE.
        sigset_t pipeSignal, old;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
        const ssize_t n = pendingInput->empty() ? 0 : ::write(inFd, pendingInput->data(), pendingInput->size());
        const int error = n < 0 ? errno : 0;
        if (error == EPIPE) {
            const timespec now{};
            sigtimedwait(&pipeSignal, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (n > 0)
            pendingInput->erase(0, static_cast<std::size_t>(n));
        if ((pendingInput->empty() && !keepInputOpen) || (error != 0 && error != EAGAIN && error != EINTR)) {
            ::close(inFd);
            inFd = -1;
        }
        return n > 0;
    }

    pid_t pid = -1;
    bool exited = false;
    int status = -1;
    int outFd = -1;
    int errFd = -1;
    int inFd = -1;
    int exitFd = -1; // readable once the child has ended
    bool keepInputOpen = false;
    std::optional<std::string> pendingInput;
    std::string output;
    std::string errorText;
};
