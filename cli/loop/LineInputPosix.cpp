#include "cli/loop/LineInput.h"

#include <iostream>
#include <string>
#include <unistd.h>

namespace {

// A terminal's input is readable once a whole line is typed.
class PosixLineInput : public LineInput {
public:
    explicit PosixLineInput(EventLoop& loop) : loop(loop) {}
    void awaitLine(std::function<void()> entered) override
    {
        loop.watch(STDIN_FILENO, [this, entered] {
            std::string line;
            std::getline(std::cin, line);
            loop.unwatch(STDIN_FILENO);
            entered();
        });
    }

private:
    EventLoop& loop;
};

} // namespace

std::unique_ptr<LineInput> makeLineInput(EventLoop& loop)
{
    return std::make_unique<PosixLineInput>(loop);
}
