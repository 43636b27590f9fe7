#include "serial/WinSerialBackend.h"

#include "serial/ComName.h"
#include "serial/DeviceAccess.h"
#include "serial/Inbox.h"
#include "serial/WinText.h"

#include <algorithm>
#include <limits>

namespace serial {

namespace {

// The rates the component offers.
bool knownRate(uint32_t rate)
{
    switch (rate) {
    case 300: case 600: case 1200: case 2400: case 4800: case 9600: case 19200: case 38400: case 57600: case 115200:
        return true;
    default:
        return false;
    }
}

BYTE parityOf(Parity parity)
{
    switch (parity) {
    case Parity::Odd: return ODDPARITY;
    case Parity::Even: return EVENPARITY;
    case Parity::Mark: return MARKPARITY;
    case Parity::Space: return SPACEPARITY;
    case Parity::None: break;
    }
    return NOPARITY;
}

WORD limit(int value)
{
    return static_cast<WORD>(std::clamp(value, 0, static_cast<int>(std::numeric_limits<WORD>::max())));
}

// A message is one write; a full output queue is waited for this long
// before the rest of it is given up, as on POSIX.
constexpr DWORD WriteWaitMs = 2000;
// Bytes the driver said it holds are handed over at once; this is only a
// bound for a driver that miscounts.
constexpr DWORD DrainWaitMs = 1000;

} // namespace

WinSerialBackend::WinSerialBackend(Watcher& watcher) : watcher(watcher) {}

WinSerialBackend::~WinSerialBackend()
{
    close();
}

int WinSerialBackend::open(const std::string& name, int rxQueueSize, int txQueueSize)
{
    close();
    lost.clear();
    device = name;
    const std::string path = comDevicePath(name);
    if (path.empty()) {
        lost = systemMessage(ERROR_FILE_NOT_FOUND);
        return IE_BADID;
    }
    WinHandle opened(::CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
    if (!opened) {
        const DWORD error = ::GetLastError();
        switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST: lost = systemMessage(error); return IE_BADID;
        // Windows lets one program at a time have a port.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: lost = portInUseReason(name); return IE_OPEN;
        default: lost = systemMessage(error); return IE_HARDWARE;
        }
    }
    DCB state{};
    state.DCBlength = sizeof state;
    if (!::GetCommState(opened.get(), &state)) {
        lost = systemMessage(::GetLastError());
        return IE_HARDWARE;
    }
    if (rxQueueSize > 0 && txQueueSize > 0)
        (void)::SetupComm(opened.get(), static_cast<DWORD>(rxQueueSize), static_cast<DWORD>(txQueueSize));
    // Reads wait for as many bytes as they ask for: one while waiting, then
    // only what the driver already holds.
    COMMTIMEOUTS timeouts{};
    if (!::SetCommTimeouts(opened.get(), &timeouts)) {
        lost = systemMessage(::GetLastError());
        return IE_HARDWARE;
    }
    readEvent.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ioEvent.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!readEvent || !ioEvent) {
        lost = systemMessage(::GetLastError());
        return IE_MEMORY;
    }
    port = std::move(opened);
    if (!startRead())
        return IE_HARDWARE;
    watcher.watch(reinterpret_cast<Waitable>(readEvent.get()), [this] { readable(); });
    return 1;
}

void WinSerialBackend::close()
{
    if (!port)
        return;
    watcher.unwatch(reinterpret_cast<Waitable>(readEvent.get()));
    if (readPending) {
        // The request must be over before its buffer goes.
        ::CancelIoEx(port.get(), &reading);
        DWORD done = 0;
        (void)::GetOverlappedResult(port.get(), &reading, &done, TRUE);
        readPending = false;
    }
    port.reset();
    inbox.clear();
    pending = 0;
}

void WinSerialBackend::lose(DWORD error)
{
    lost = systemMessage(error);
    close();
}

std::string WinSerialBackend::lastError() const
{
    return lostDeviceReason(device, lost);
}

bool WinSerialBackend::startRead()
{
    reading = OVERLAPPED{};
    reading.hEvent = readEvent.get();
    // Done at once or not, the event tells the loop.
    if (::ReadFile(port.get(), &firstByte, 1, nullptr, &reading) || ::GetLastError() == ERROR_IO_PENDING) {
        readPending = true;
        return true;
    }
    lose(::GetLastError());
    return false;
}

DWORD WinSerialBackend::finish(OVERLAPPED& request, DWORD waitMs, DWORD& done)
{
    done = 0;
    if (::WaitForSingleObject(request.hEvent, waitMs) != WAIT_OBJECT_0)
        ::CancelIoEx(port.get(), &request);
    return ::GetOverlappedResult(port.get(), &request, &done, TRUE) ? ERROR_SUCCESS : ::GetLastError();
}

bool WinSerialBackend::drainQueued()
{
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(port.get(), &errors, &status)) {
        lose(::GetLastError());
        return false;
    }
    if (status.cbInQue == 0)
        return true;
    const std::size_t at = inbox.size();
    inbox.resize(at + status.cbInQue);
    OVERLAPPED request{};
    request.hEvent = ioEvent.get();
    DWORD done = 0;
    DWORD error = ERROR_SUCCESS;
    if (!::ReadFile(port.get(), inbox.data() + at, status.cbInQue, nullptr, &request) &&
        ::GetLastError() != ERROR_IO_PENDING)
        error = ::GetLastError();
    else
        error = finish(request, DrainWaitMs, done);
    inbox.resize(at + done);
    if (error != ERROR_SUCCESS && error != ERROR_OPERATION_ABORTED) {
        lose(error);
        return false;
    }
    return true;
}

void WinSerialBackend::readable()
{
    if (!port || !readPending)
        return;
    DWORD got = 0;
    if (!::GetOverlappedResult(port.get(), &reading, &got, FALSE)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_IO_INCOMPLETE)
            return;
        // Only close() cancels this read: any failure, an abort by a
        // pulled adapter's driver included, is the end of the device.
        readPending = false;
        lose(error);
        raiseNotify();
        return;
    }
    readPending = false;
    const std::size_t before = inbox.size();
    // A read that waits for one byte ends without one only when the device
    // is gone (the far end of Wine's pseudo-terminal closed).
    bool open = got == 1;
    if (open)
        inbox.push_back(firstByte);
    else
        lose(ERROR_DEVICE_NOT_CONNECTED);
    open = open && drainQueued() && startRead();
    if (inbox.size() > before)
        pending |= EV_RXCHAR;
    if (inbox.size() > before || !open)
        raiseNotify();
}

int WinSerialBackend::applySettings(const LineSettings& s)
{
    if (!port)
        return IE_NOPEN;
    DCB state{};
    state.DCBlength = sizeof state;
    if (!::GetCommState(port.get(), &state))
        return IE_DEFAULT;
    if (!knownRate(s.baudRate))
        return IE_BAUDRATE;
    if (s.dataBits != 7 && s.dataBits != 8)
        return IE_BYTESIZE;
    state.BaudRate = s.baudRate;
    state.ByteSize = static_cast<BYTE>(s.dataBits);
    state.Parity = parityOf(s.parity);
    state.StopBits = s.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    state.fBinary = TRUE;
    state.fParity = s.checkParity && s.parity != Parity::None;
    state.fOutxCtsFlow = s.flow == FlowControl::RtsCts;
    state.fRtsControl = s.flow == FlowControl::RtsCts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    state.fOutxDsrFlow = s.flow == FlowControl::DtrDsr;
    state.fDtrControl = s.flow == FlowControl::DtrDsr ? DTR_CONTROL_HANDSHAKE : DTR_CONTROL_ENABLE;
    state.fDsrSensitivity = FALSE;
    state.fOutX = s.flow == FlowControl::XonXoff;
    state.fInX = s.flow == FlowControl::XonXoff;
    state.fTXContinueOnXoff = TRUE;
    state.fErrorChar = FALSE;
    state.fNull = FALSE;
    state.fAbortOnError = FALSE;
    state.XonChar = static_cast<char>(s.xonChar);
    state.XoffChar = static_cast<char>(s.xoffChar);
    state.XonLim = limit(s.xonLimit);
    state.XoffLim = limit(s.xoffLimit);
    if (!::SetCommState(port.get(), &state))
        return IE_DEFAULT;
    // A write held back by the handshake gives up after its time-out.
    COMMTIMEOUTS timeouts{};
    timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(std::max(0, s.handshakeTimeoutMs));
    return ::SetCommTimeouts(port.get(), &timeouts) ? 0 : IE_DEFAULT;
}

int WinSerialBackend::write(const uint8_t* data, std::size_t size)
{
    if (!port || size == 0)
        return 0;
    OVERLAPPED request{};
    request.hEvent = ioEvent.get();
    DWORD done = 0;
    DWORD error = ERROR_SUCCESS;
    if (!::WriteFile(port.get(), data, static_cast<DWORD>(size), nullptr, &request) &&
        ::GetLastError() != ERROR_IO_PENDING)
        error = ::GetLastError();
    else
        error = finish(request, WriteWaitMs, done);
    // A write the wait gave up on is no loss of the port.
    if (error != ERROR_SUCCESS && error != ERROR_OPERATION_ABORTED && error != ERROR_TIMEOUT) {
        lose(error);
        raiseNotify();
    }
    if (done > 0 && done == size) {
        pending |= EV_TXEMPTY;
        raiseNotify();
    }
    return static_cast<int>(done);
}

int WinSerialBackend::read(uint8_t* data, std::size_t maxSize)
{
    // Only what the loop has taken in.
    return takeFromInbox(inbox, data, maxSize);
}

void WinSerialBackend::flush(Queue queue)
{
    if (!port)
        return;
    // Clearing only: aborting would end the read the loop waits on.
    if (queue == Queue::Receive) {
        ::PurgeComm(port.get(), PURGE_RXCLEAR);
        inbox.clear();
    } else {
        ::PurgeComm(port.get(), PURGE_TXCLEAR);
    }
}

int WinSerialBackend::bytesWaiting(Queue queue) const
{
    if (!port)
        return 0;
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(port.get(), &errors, &status))
        status = COMSTAT{};
    return queue == Queue::Receive ? static_cast<int>(status.cbInQue + inbox.size())
                                   : static_cast<int>(status.cbOutQue);
}

unsigned WinSerialBackend::takeEvents()
{
    unsigned events = pending;
    pending = 0;
    if (!inbox.empty())
        events |= EV_RXCHAR;
    return events;
}

} // namespace serial
