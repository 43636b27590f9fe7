#pragma once
// The serial port component: one port, its line settings, receive and
// transmit-empty events, an optional message framer and error reporting.
// It talks to the device only through a SerialBackend.

#include "serial/SerialBackend.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

enum eParity { paNone, PaOdd, paEven, paMark, paSpace };
enum eDataBits { d7bit, d8bit };
enum eStopBits { st1bit, st2bit };
enum eFlowControl { fcNone, fcRTS_CTS, fcDTR_DSR, fcXON_XOF };
enum eOpModes { rxNormal, rxMessage };
enum eNotifyErr { neDialog, neEvent, neNone };

class TSerial;
using TNotifyEvent = std::function<void(TSerial& Sender)>;
using TMessageEvent = std::function<void(TSerial& Sender, const std::string& RxMessage)>;

// Text of a result code, empty for a code the table does not know.
std::string serialErrorText(int code);

class TSerial {
public:
    // Maps the port number to the device that stands for it.
    using DeviceResolver = std::function<std::string(int port)>;

    static constexpr uint16_t ValidRates[10] = {300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600};

    TSerial(std::unique_ptr<serial::SerialBackend> backend, DeviceResolver resolver);
    ~TSerial();
    TSerial(const TSerial&) = delete;
    TSerial& operator=(const TSerial&) = delete;

    int Port() const { return port; }
    void setPort(int value);
    // A device path typed by the user instead of a port number; empty to use
    // the number. Changing it reopens an open port.
    const std::string& DevicePath() const { return devicePath; }
    void setDevicePath(const std::string& path);
    // The device the port number or path stands for.
    std::string deviceName() const;
    uint16_t Baudrate() const { return baudrate; }
    // False, and the rate unchanged, for a rate not in ValidRates.
    bool setBaudrate(uint16_t value);
    eParity Parity() const { return parity; }
    void setParity(eParity value);
    eDataBits DataBits() const { return dataBits; }
    void setDataBits(eDataBits value);
    eStopBits StopBits() const { return stopBits; }
    void setStopBits(eStopBits value);
    uint16_t RxQueueSize() const { return rxQueueSize; }
    void setRxQueueSize(uint16_t value);
    uint16_t TxQueueSize() const { return txQueueSize; }
    void setTxQueueSize(uint16_t value);
    eFlowControl FlowMode() const { return flowMode; }
    void setFlowMode(eFlowControl value);
    bool CheckParity() const { return checkParity; }
    void setCheckParity(bool value);
    int16_t RxWaiting();
    // The program never asks; kept so that TSerial offers both queues.
    int16_t TxWaiting();
    eOpModes RxEventMode = rxNormal;
    char MessageStartChar = 2;
    char MessageEndChar = 3;
    uint16_t MessageAppendCount = 0;
    eNotifyErr NotifyErrors = neDialog;
    int16_t ErrorCode() const { return errorCode; }
    // The component shows no box: what its error box would say (a refused
    // rate, or a failure under neDialog) waits here for the caller to show,
    // taken once.
    std::string takeErrorText() { return std::exchange(errorText, {}); }
    TNotifyEvent OnRxData;
    TNotifyEvent OnTxEmpty;
    TMessageEvent OnMessage;
    TNotifyEvent OnError;

    bool Active() const;
    void setActive(bool open);
    // Why the device went away or would not open, in the system's words.
    std::string LostReason() const { return device->lastError(); }
    // Who may use the device, when the last opening was refused for want of
    // permission.
    std::string DeniedGroup() const { return device->deniedGroup(); }

    void WriteByte(uint8_t value);
    void WriteText(const std::string& text);
    // A whole message in one write, so the driver is not handed it byte by byte.
    void writeBytes(const uint8_t* data, std::size_t size);
    int16_t ReadByte(char& value);
    int16_t ReadText(std::string& text, int maxLength);
    void FlushTx();
    void FlushRx();

    // Raises the events that the device has signalled since the last call.
    void pollNotifications();

    // The line settings in force (or to be applied at the next opening).
    serial::LineSettings lineSettings() const;
    // The flag word of the settings record, part of TSerial's settings; no
    // backend here needs the word itself.
    uint16_t settingsFlags() const;

private:
    void OpenPort(bool open);
    void ApplySettings();
    void reportError(int code);
    void reopenIfOpen();
    void frameByte(char c);

    std::unique_ptr<serial::SerialBackend> device;
    DeviceResolver resolver;
    std::string errorText;
    bool open = false;
    int port = 1;
    std::string devicePath;
    uint16_t baudrate = 9600;
    eParity parity = paNone;
    eDataBits dataBits = d7bit;
    eStopBits stopBits = st1bit;
    uint16_t rxQueueSize = 1024;
    uint16_t txQueueSize = 1024;
    eFlowControl flowMode = fcNone;
    bool checkParity = true;
    int16_t errorCode = 0;
    int xonLimit = 341;
    int xoffLimit = 341;

    enum class FramerState { Idle, InMessage, Appending, Complete };
    FramerState framerState = FramerState::Idle;
    uint16_t appendRemaining = 0;
    std::string messageBuffer;
    bool polling = false;
};
