#include "cli/Console.h"

#include <csignal>
#include <sys/ioctl.h>
#include <unistd.h>

std::vector<std::string> programArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

ConsoleInfo prepareConsole()
{
    // A file-size limit makes a write fail with an error the job reports,
    // instead of killing the process with a unit half on record.
    std::signal(SIGXFSZ, SIG_IGN);
    // A reader of our output that goes away (| head -1) must not kill the
    // job half-way: writes then just fail.
    std::signal(SIGPIPE, SIG_IGN);
    ConsoleInfo info;
    info.outputTerminal = ::isatty(STDOUT_FILENO);
    info.inputTerminal = ::isatty(STDIN_FILENO);
    if (winsize size{}; info.outputTerminal && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0)
        info.columns = size.ws_col;
    return info;
}
