/*
 * Runs the serial component on top of a SerialBackend. It keeps the line settings, opens the
 * device named by devicePath, by the resolver, or as COM plus the port number, and closes and
 * reopens the port whenever a setting changes while it is open. Reads, writes and flushes are
 * passed on only while Active. Backend notifications become OnRxData and OnTxEmpty calls, or, in
 * the other receive mode, framed OnMessage calls. Failures set errorCode and are reported as
 * NotifyErrors chooses.
 */
#include "serial/TSerial.h"

#include "common/ShortText.h"

#include <algorithm>

using serial::Queue;

// Any code not listed here, including 0, yields an empty string, which reportError takes as "keep
// the previous text".
std::string serialErrorText(int code)
{
    switch (code) {
    case serial::IE_BADID: return "Invalid device ID";
    case serial::IE_BAUDRATE: return "Invalid baudrate";
    case serial::IE_BYTESIZE: return "Invalid byte size";
    case serial::IE_DEFAULT: return "Invalid default parameters";
    case serial::IE_HARDWARE: return "Hardware port not available";
    case serial::IE_MEMORY: return "Failed to allocate queues";
    case serial::IE_NOPEN: return "The device is not open";
    case serial::IE_OPEN: return "The device is already open";
    default: return "";
    }
}

TSerial::TSerial(std::unique_ptr<serial::SerialBackend> backend, DeviceResolver resolver)
    : device(std::move(backend)), resolver(std::move(resolver))
{
    // The handler is removed in the destructor only after the port is closed, so a notification
    // raised by the close can still reach pollNotifications.
    device->setNotifyHandler([this] { pollNotifications(); });
}

TSerial::~TSerial()
{
    OpenPort(false);
    device->setNotifyHandler(nullptr);
}

bool TSerial::Active() const
{
    // The backend can report closed after the device vanished while open is still true, so both
    // are checked.
    return open && device->isOpen();
}

void TSerial::setActive(bool value)
{
    OpenPort(value);
}

std::string TSerial::deviceName() const
{
    if (!devicePath.empty())
        return devicePath;
    // The resolver is given the port number; without one, port 3 gives "COM3".
    return resolver ? resolver(port) : "COM" + std::to_string(port);
}

void TSerial::OpenPort(bool openIt)
{
    // Both queues are flushed before the close, so unsent and unread bytes are dropped rather than
    // kept for the next opening.
    if (open) {
        device->flush(Queue::Transmit);
        device->flush(Queue::Receive);
        device->close();
        open = false;
    }
    if (openIt) {
        // On failure open stays false and the negative code is kept in errorCode.
        int result = device->open(deviceName(), rxQueueSize, txQueueSize);
        if (result < 0) {
            errorCode = static_cast<int16_t>(result);
            reportError(result);
        } else {
            // The limits are derived before ApplySettings so that lineSettings carries them; a
            // queue size of 1024 gives 341.
            xonLimit = rxQueueSize / 3;
            xoffLimit = txQueueSize / 3;
            open = true;
            ApplySettings();
            // Events raised while the port was opening and being configured are discarded.
            device->takeEvents();
        }
    }
}

serial::LineSettings TSerial::lineSettings() const
{
    serial::LineSettings s;
    s.baudRate = baudrate;
    s.dataBits = dataBits == d8bit ? 8 : 7;
    // These casts keep the numeric value, so eParity and eFlowControl must list their values in
    // the same order as serial::Parity and serial::FlowControl.
    s.parity = static_cast<serial::Parity>(parity);
    s.stopBits = stopBits == st2bit ? 2 : 1;
    s.flow = static_cast<serial::FlowControl>(flowMode);
    s.checkParity = checkParity;
    s.xonLimit = xonLimit;
    s.xoffLimit = xoffLimit;
    s.handshakeTimeoutMs = flowMode == fcRTS_CTS ? 10000 : 0;
    return s;
}

uint16_t TSerial::settingsFlags() const
{
    // 0x0001 is always set; for example fcXON_XOF with checkParity gives 0x0001 | 0x0100 | 0x0200
    // | 0x0004 = 0x0305.
    uint16_t flags = 0x0001;
    switch (flowMode) {
    case fcRTS_CTS: flags |= 0x0008 | 0x4000; break;
    case fcDTR_DSR: flags |= 0x0010 | 0x2000; break;
    case fcXON_XOF: flags |= 0x0100 | 0x0200; break;
    case fcNone: break;
    }
    if (checkParity)
        flags |= 0x0004;
    return flags;
}

void TSerial::ApplySettings()
{
    if (!open)
        return;
    int result = device->applySettings(lineSettings());
    // A successful apply stores 0, so an earlier error code does not linger.
    errorCode = static_cast<int16_t>(result);
    if (result < 0)
        reportError(result);
}

void TSerial::reportError(int code)
{
    switch (NotifyErrors) {
    case neDialog: {
        // Dialog mode only stores the text.
        if (std::string text = serialErrorText(code); !text.empty())
            errorText = std::move(text);
        break;
    }
    case neEvent:
        if (OnError)
            OnError(*this);
        break;
    case neNone: break;
    }
}

void TSerial::reopenIfOpen()
{
    // If the port is open it is closed and reopened with the current settings; if it is closed,
    // nothing happens.
    OpenPort(open);
}

void TSerial::setPort(int value)
{
    if (value == port)
        return;
    port = value;
    reopenIfOpen();
}

void TSerial::setDevicePath(const std::string& path)
{
    if (path == devicePath)
        return;
    devicePath = path;
    reopenIfOpen();
}

bool TSerial::setBaudrate(uint16_t value)
{
    // A rate that is not in ValidRates leaves the current rate and the port as they were.
    if (std::find(std::begin(ValidRates), std::end(ValidRates), value) == std::end(ValidRates)) {
        errorText = "Baudrate is not valid";
        return false;
    }
    if (value != baudrate) {
        baudrate = value;
        reopenIfOpen();
    }
    return true;
}

void TSerial::setParity(eParity value)
{
    if (value == parity)
        return;
    parity = value;
    reopenIfOpen();
}

void TSerial::setDataBits(eDataBits value)
{
    if (value == dataBits)
        return;
    dataBits = value;
    reopenIfOpen();
}

void TSerial::setStopBits(eStopBits value)
{
    if (value == stopBits)
        return;
    stopBits = value;
    reopenIfOpen();
}

void TSerial::setRxQueueSize(uint16_t value)
{
    // This setter has no equality check, so even the same value reopens an open port.
    rxQueueSize = value;
    reopenIfOpen();
}

void TSerial::setTxQueueSize(uint16_t value)
{
    txQueueSize = value;
    reopenIfOpen();
}

void TSerial::setFlowMode(eFlowControl value)
{
    if (value == flowMode)
        return;
    flowMode = value;
    reopenIfOpen();
}

void TSerial::setCheckParity(bool value)
{
    if (value == checkParity)
        return;
    checkParity = value;
    reopenIfOpen();
}

int16_t TSerial::RxWaiting()
{
    return Active() ? static_cast<int16_t>(device->bytesWaiting(Queue::Receive)) : 0;
}

int16_t TSerial::TxWaiting()
{
    return Active() ? static_cast<int16_t>(device->bytesWaiting(Queue::Transmit)) : 0;
}

void TSerial::WriteByte(uint8_t value)
{
    if (Active())
        device->write(&value, 1);
}

void TSerial::WriteText(const std::string& text)
{
    if (Active() && !text.empty())
        device->write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void TSerial::writeBytes(const uint8_t* data, std::size_t size)
{
    if (Active() && size > 0)
        device->write(data, size);
}

int16_t TSerial::ReadByte(char& value)
{
    if (!Active())
        return 0;
    uint8_t byte = 0;
    int result = device->read(&byte, 1);
    // value is changed only when exactly one byte arrived.
    if (result == 1)
        value = static_cast<char>(byte);
    return static_cast<int16_t>(result);
}

int16_t TSerial::ReadText(std::string& text, int maxLength)
{
    if (!Active())
        return 0;
    // Up to ShortTextMax bytes are taken in one read. The text stops at the first NUL and is then
    // cut to maxLength, but the count returned covers every byte read; for example, "AB\0C" read
    // with maxLength 1 gives "A" and returns 4. text is left unchanged when nothing arrived.
    uint8_t buffer[ShortTextMax];
    int result = device->read(buffer, sizeof buffer);
    if (result > 0) {
        auto end = std::find(buffer, buffer + result, uint8_t{0});
        std::string read(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(end - buffer));
        text = read.substr(0, static_cast<std::size_t>(std::max(0, maxLength)));
    }
    return static_cast<int16_t>(result);
}

void TSerial::FlushTx()
{
    if (Active())
        device->flush(Queue::Transmit);
}

void TSerial::FlushRx()
{
    if (Active())
        device->flush(Queue::Receive);
}

void TSerial::pollNotifications()
{
    // A handler that reads may make the device signal again; one pass at a time.
    if (polling || !Active())
        return;
    polling = true;
    unsigned events = device->takeEvents();
    if (events & serial::EV_RXCHAR) {
        // In rxNormal mode OnRxData reads the data itself. In the other mode bytes are framed only
        // if OnMessage is set; otherwise they stay in the backend.
        if (RxEventMode == rxNormal) {
            if (OnRxData)
                OnRxData(*this);
        } else if (OnMessage) {
            char c = 0;
            // Active is checked on each pass, because a message handler may close the port.
            while (Active() && ReadByte(c) > 0)
                frameByte(c);
        }
    }
    if ((events & serial::EV_TXEMPTY) && OnTxEmpty)
        OnTxEmpty(*this);
    polling = false;
}

void TSerial::frameByte(char c)
{
    // Bytes beyond ShortTextMax are dropped, but they still count toward the bytes after the end
    // character.
    auto append = [this](char ch) {
        if (messageBuffer.size() < ShortTextMax)
            messageBuffer.push_back(ch);
    };
    // After the end character, exactly MessageAppendCount further bytes of any value are taken,
    // start and end characters included; with a count of 2, the message is delivered after the
    // second byte.
    if (framerState == FramerState::Appending) {
        append(c);
        if (--appendRemaining == 0) {
            framerState = FramerState::Complete;
            OnMessage(*this, messageBuffer);
        }
        return;
    }
    // A start character begins a new message at any point, discarding any partial one.
    if (c == MessageStartChar) {
        messageBuffer.assign(1, c);
        framerState = FramerState::InMessage;
        return;
    }
    if (c == MessageEndChar) {
        // An end character outside a message is ignored.
        if (framerState != FramerState::InMessage)
            return;
        append(c);
        if (MessageAppendCount == 0) {
            framerState = FramerState::Complete;
            OnMessage(*this, messageBuffer);
        } else {
            appendRemaining = MessageAppendCount;
            framerState = FramerState::Appending;
        }
        return;
    }
    // Bytes outside a message, whether before the first start character or after a completed
    // message, are dropped.
    if (framerState == FramerState::InMessage)
        append(c);
}
