#include "cli/loop/LineInput.h"

#include <iostream>
#include <string>
#include <utility>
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

    void readLines(std::function<void(const std::string&)> line, std::function<void()> ended) override
    {
        loop.watch(STDIN_FILENO, [this, line, ended] {
            char bytes[512];
            const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
            if (n <= 0) {
                // The end of the input (or a pipe closed): no more lines,
                // and a last one without its line feed counts too.
                loop.unwatch(STDIN_FILENO);
                if (!pending.empty())
                    line(std::exchange(pending, std::string()));
                ended();
                return;
            }
            pending.append(bytes, static_cast<std::size_t>(n));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                std::string text = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (!text.empty() && text.back() == '\r')
                    text.pop_back();
                line(text);
            }
        });
    }

private:
    EventLoop& loop;
    std::string pending;
};

} // namespace

std::unique_ptr<LineInput> makeLineInput(EventLoop& loop)
{
    return std::make_unique<PosixLineInput>(loop);
}
