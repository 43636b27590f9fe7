#pragma once
// The built unitsim as a child process: its summary (standard output) and
// its log (standard error) apart, started by the tests' one launcher.

#include "tests/support/ChildProcess.h"

#include <csignal>
#include <string>
#include <vector>

namespace simtest {

class UnitsimProcess {
public:
    explicit UnitsimProcess(const std::vector<std::string>& args) : process(withProgram(args), {.separateErrors = true})
    {
    }

    // Reads the log until it holds text; false at the limit or its end.
    bool waitForLog(const std::string& text, int limitMs = 5000) { return process.waitForErrors(text, limitMs); }

    void signal(int number) { process.signal(number); }

    // Stops it with SIGINT (or lets it end by itself) and returns the exit
    // status; -1 if it has not ended within the limit.
    int finish(bool interrupt = true, int limitMs = 5000)
    {
        if (interrupt)
            process.signal(SIGINT);
        return process.wait(limitMs);
    }

    const std::string& output() const { return process.text(); }
    const std::string& log() const { return process.errors(); }

private:
    static std::vector<std::string> withProgram(std::vector<std::string> args)
    {
        args.insert(args.begin(), UNITSIM_PATH);
        return args;
    }

    ChildProcess process;
};

} // namespace simtest
