#include "cli/loop/WinEventLoop.h"

#include "serial/WinText.h"

#include <atomic>
#include <stdexcept>

namespace {

// The running loop's semaphore and the event it sets once it has ended;
// the handler, on a thread of the system's, may touch nothing else.
std::atomic<HANDLE> interruptSemaphore{nullptr};
std::atomic<HANDLE> loopFinished{nullptr};

// Windows ends a program whose console is closed 5 s after asking it to;
// the job under way gets most of that to end and write its unit's record.
constexpr DWORD CloseGraceMs = 4500;

// More interrupts than anyone presses before the loop turns.
constexpr LONG MaxPendingInterrupts = 1000;

} // namespace

BOOL WINAPI WinEventLoop::consoleControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        if (const HANDLE semaphore = interruptSemaphore.load())
            ::ReleaseSemaphore(semaphore, 1, nullptr);
        return TRUE;
    case CTRL_CLOSE_EVENT:
        // The program ends when this returns: not before the loop has.
        if (const HANDLE semaphore = interruptSemaphore.load())
            ::ReleaseSemaphore(semaphore, 1, nullptr);
        if (const HANDLE finished = loopFinished.load())
            ::WaitForSingleObject(finished, CloseGraceMs);
        return TRUE;
    default:
        return FALSE;
    }
}

WinEventLoop::WinEventLoop(std::chrono::milliseconds tick)
    : tick(tick), interrupts(::CreateSemaphoreW(nullptr, 0, MaxPendingInterrupts, nullptr)),
      finished(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    if (!interrupts || !finished)
        throw std::runtime_error("cannot set up interrupt handling: " + serial::systemMessage(::GetLastError()));
    interruptSemaphore = interrupts.get();
    loopFinished = finished.get();
    ::SetConsoleCtrlHandler(consoleControl, TRUE);
}

WinEventLoop::~WinEventLoop()
{
    ::SetEvent(finished.get());
    ::SetConsoleCtrlHandler(consoleControl, FALSE);
    interruptSemaphore = nullptr;
    loopFinished = nullptr;
}

void WinEventLoop::watch(serial::Waitable event, std::function<void()> signalled)
{
    watched[reinterpret_cast<HANDLE>(event)] = std::move(signalled);
}

void WinEventLoop::unwatch(serial::Waitable event)
{
    watched.erase(reinterpret_cast<HANDLE>(event));
}

// The wait names only the first event signalled; the later ones are looked
// at too, so that a busy port cannot starve the others.
void WinEventLoop::dispatch(std::size_t first)
{
    for (std::size_t i = first; i < handles.size() && !ended; ++i) {
        if (i != first && ::WaitForSingleObject(handles[i], 0) != WAIT_OBJECT_0)
            continue;
        // A handler may have unwatched this or another event.
        auto it = watched.find(handles[i]);
        if (it == watched.end())
            continue;
        auto signalled = it->second;
        signalled();
    }
}

int WinEventLoop::run()
{
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now() + tick;
    while (!ended) {
        handles.assign(1, interrupts.get());
        for (const auto& [event, signalled] : watched)
            handles.push_back(event);
        if (handles.size() > MAXIMUM_WAIT_OBJECTS)
            throw std::runtime_error("too many ports to wait for at once");
        // Rounded up: a wait shorter than the time left would turn the loop
        // without work until the tick is due.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
        const DWORD timeout = wait.count() > 0 ? static_cast<DWORD>(wait.count()) : 0;
        const DWORD ready =
            ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeout);
        if (ready == WAIT_FAILED)
            throw std::runtime_error("cannot wait for the ports: " + serial::systemMessage(::GetLastError()));
        if (ready == WAIT_OBJECT_0) {
            if (interruptHandler)
                interruptHandler();
        } else if (ready > WAIT_OBJECT_0 && ready < WAIT_OBJECT_0 + handles.size()) {
            dispatch(ready - WAIT_OBJECT_0);
        }
        if (!ended && Clock::now() >= next) {
            // A late tick is not made up for: the next one is a tick later.
            next += tick;
            if (next <= Clock::now())
                next = Clock::now() + tick;
            if (tickHandler)
                tickHandler();
        }
    }
    ::SetEvent(finished.get());
    return *ended;
}
