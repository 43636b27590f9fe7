#include "cli/loop/LineInput.h"

#include "serial/WinHandle.h"

#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace {

// The console's input handle is signalled by every key and mouse event, not
// by a whole line, and a pipe cannot be waited on at all: a thread reads the
// line and signals an event the loop waits on. It is left to the end of the
// process if no line comes; the event is shared with it.
class WinLineInput : public LineInput {
public:
    explicit WinLineInput(EventLoop& loop)
        : loop(loop), lineRead(std::make_shared<serial::WinHandle>(::CreateEventW(nullptr, TRUE, FALSE, nullptr)))
    {
    }
    ~WinLineInput() override
    {
        if (waiting)
            loop.unwatch(key());
    }
    void awaitLine(std::function<void()> entered) override
    {
        if (waiting || !*lineRead)
            return;
        waiting = true;
        loop.watch(key(), [this, entered] {
            ::ResetEvent(lineRead->get());
            loop.unwatch(key());
            waiting = false;
            entered();
        });
        std::thread([event = lineRead] {
            std::string line;
            std::getline(std::cin, line);
            ::SetEvent(event->get());
        }).detach();
    }

private:
    serial::Waitable key() const { return reinterpret_cast<serial::Waitable>(lineRead->get()); }

    EventLoop& loop;
    std::shared_ptr<serial::WinHandle> lineRead;
    bool waiting = false;
};

} // namespace

std::unique_ptr<LineInput> makeLineInput(EventLoop& loop)
{
    return std::make_unique<WinLineInput>(loop);
}
