#include "cli/loop/LineInput.h"

#include "serial/WinHandle.h"

#include <iostream>
#include <deque>
#include <memory>
#include <mutex>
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

    void readLines(std::function<void(const std::string&)> line, std::function<void()> ended) override
    {
        if (waiting || !*lineRead)
            return;
        waiting = true;
        loop.watch(key(), [this, line, ended] {
            ::ResetEvent(lineRead->get());
            std::deque<std::string> now;
            bool atEnd = false;
            {
                std::lock_guard<std::mutex> lock(lines->mutex);
                now.swap(lines->read);
                atEnd = lines->ended;
            }
            for (const std::string& text : now)
                line(text);
            if (atEnd) {
                loop.unwatch(key());
                waiting = false;
                ended();
            }
        });
        std::thread([event = lineRead, shared = lines] {
            for (std::string text; std::getline(std::cin, text);) {
                if (!text.empty() && text.back() == '\r')
                    text.pop_back();
                std::lock_guard<std::mutex> lock(shared->mutex);
                shared->read.push_back(std::move(text));
                ::SetEvent(event->get());
            }
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->ended = true;
            ::SetEvent(event->get());
        }).detach();
    }

private:
    // Lines the reading thread has read and the loop has not yet taken.
    struct Lines {
        std::mutex mutex;
        std::deque<std::string> read;
        bool ended = false;
    };
    serial::Waitable key() const { return reinterpret_cast<serial::Waitable>(lineRead->get()); }

    EventLoop& loop;
    std::shared_ptr<serial::WinHandle> lineRead;
    std::shared_ptr<Lines> lines = std::make_shared<Lines>();
    bool waiting = false;
};

} // namespace

std::unique_ptr<LineInput> makeLineInput(EventLoop& loop)
{
    return std::make_unique<WinLineInput>(loop);
}
