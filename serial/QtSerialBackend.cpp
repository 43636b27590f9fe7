/*
 * Adapts QSerialPort to the SerialBackend interface and turns its signals into event bits.
 * readyRead and a fully written output buffer set bits in pending and call raiseNotify, and
 * takeEvents hands those bits over and clears them. Read, write and resource errors mark the port
 * as closing, so isOpen reports false at once, and a close is queued for a later pass of the Qt
 * event loop. open resets the error text, the denied group and the event bits, then maps Qt's open
 * error to a ResultCode.
 */
#include "serial/QtSerialBackend.h"

#include "serial/DeviceAccess.h"
#include "serial/LowLatency.h"

#include <QMetaObject>

namespace serial {

QtSerialBackend::QtSerialBackend(LatencyRequest requestLowLatency)
    : latencyRequest(std::move(requestLowLatency)),
      port(std::make_unique<QSerialPort>())
{
    // Each lambda uses the port as its context object, so the connection ends when the port is
    // destroyed.
    QObject::connect(port.get(), &QSerialPort::readyRead, port.get(), [this] {
        pending |= EV_RXCHAR;
        raiseNotify();
    });
    QObject::connect(port.get(), &QSerialPort::bytesWritten, port.get(), [this](qint64) {
        // bytesWritten fires for every chunk Qt hands to the device; EV_TXEMPTY is raised only
        // once Qt's own output buffer is empty.
        if (port->bytesToWrite() == 0) {
            pending |= EV_TXEMPTY;
            raiseNotify();
        }
    });
    QObject::connect(port.get(), &QSerialPort::errorOccurred, port.get(),
                     [this](QSerialPort::SerialPortError error) { onError(error); });
}

QtSerialBackend::~QtSerialBackend()
{
    // Disconnecting first stops signals emitted while the port closes from running the lambdas,
    // which touch this object's members.
    port->disconnect();
    if (port->isOpen())
        port->close();
}

void QtSerialBackend::onError(QSerialPort::SerialPortError error)
{
    // A vanished device makes Qt raise these errors endlessly while the port
    // stays open: take it as the end of the port and close once, later.
    bool fatal =
        error == QSerialPort::ReadError || error == QSerialPort::WriteError || error == QSerialPort::ResourceError;
    // The closing flag makes a burst of repeated errors lead to a single queued close.
    if (!fatal || !port->isOpen() || closing)
        return;
    closing = true;
    lost = port->errorString().toStdString();
    // The close runs from the event loop, outside Qt's error emission; until then isOpen is false,
    // so reads and writes already return 0.
    QMetaObject::invokeMethod(
        port.get(),
        [this] {
            if (port->isOpen())
                port->close();
            closing = false;
        },
        Qt::QueuedConnection);
}

std::string QtSerialBackend::lastError() const
{
    return lostDeviceReason(device, lost);
}

int QtSerialBackend::open(const std::string& device, int rxQueueSize, int)
{
    if (port->isOpen())
        port->close();
    lost.clear();
    denied.clear();
    closing = false;
    pending = 0;
    this->device = device;
    port->setPortName(QString::fromStdString(device));
    // A read buffer size of 0 leaves Qt's buffer unlimited; rxQueueSize has no effect on this
    // backend.
    port->setReadBufferSize(0);
    (void)rxQueueSize;
    if (!port->open(QIODevice::ReadWrite)) {
        lost = port->errorString().toStdString();
        // PermissionError also records the group that may use the device, which deniedGroup then
        // reports.
        switch (port->error()) {
        case QSerialPort::PermissionError: denied = groupThatMayUse(device); return IE_OPEN;
        case QSerialPort::DeviceNotFoundError: return IE_BADID;
        default: return IE_HARDWARE;
        }
    }
    // A driver that cannot (a pseudo-terminal, a plain UART) stays as it is.
    (void)latencyRequest(static_cast<int>(port->handle()));
    return 1;
}

void QtSerialBackend::close()
{
    if (port->isOpen())
        port->close();
    // Clearing pending keeps events from before the close from reaching the next takeEvents.
    pending = 0;
}

bool QtSerialBackend::isOpen() const
{
    return port->isOpen() && !closing;
}

int QtSerialBackend::applySettings(const LineSettings& s)
{
    if (!port->isOpen())
        return IE_NOPEN;
    // Settings are applied in order and the first refusal returns its code; whatever was set
    // before that refusal stays in effect on the still-open port.
    if (!port->setBaudRate(static_cast<qint32>(s.baudRate)))
        return IE_BAUDRATE;
    if (!port->setDataBits(s.dataBits == 7 ? QSerialPort::Data7 : QSerialPort::Data8))
        return IE_BYTESIZE;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    switch (s.parity) {
    case Parity::None: parity = QSerialPort::NoParity; break;
    case Parity::Odd: parity = QSerialPort::OddParity; break;
    case Parity::Even: parity = QSerialPort::EvenParity; break;
    case Parity::Mark: parity = QSerialPort::MarkParity; break;
    case Parity::Space: parity = QSerialPort::SpaceParity; break;
    }
    QSerialPort::FlowControl flow = QSerialPort::NoFlowControl;
    if (s.flow == FlowControl::RtsCts)
        flow = QSerialPort::HardwareControl;
    else if (s.flow == FlowControl::XonXoff)
        flow = QSerialPort::SoftwareControl;
    // DTR/DSR flow has no Qt form; the line runs without flow control then.
    bool ok = port->setParity(parity) &&
              port->setStopBits(s.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) &&
              port->setFlowControl(flow);
    return ok ? 0 : IE_DEFAULT;
}

int QtSerialBackend::write(const uint8_t* data, std::size_t size)
{
    if (!isOpen())
        return 0;
    qint64 n = port->write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    // flush pushes Qt's buffered bytes to the device now instead of waiting for the event loop;
    // the count returned is what Qt accepted.
    port->flush();
    return n < 0 ? 0 : static_cast<int>(n);
}

int QtSerialBackend::read(uint8_t* data, std::size_t maxSize)
{
    if (!isOpen())
        return 0;
    qint64 n = port->read(reinterpret_cast<char*>(data), static_cast<qint64>(maxSize));
    return n < 0 ? 0 : static_cast<int>(n);
}

void QtSerialBackend::flush(Queue queue)
{
    if (!port->isOpen())
        return;
    port->clear(queue == Queue::Receive ? QSerialPort::Input : QSerialPort::Output);
}

int QtSerialBackend::bytesWaiting(Queue queue) const
{
    if (!isOpen())
        return 0;
    // Receive counts bytes already in Qt's read buffer; Transmit counts bytes Qt has not yet
    // handed to the device.
    return static_cast<int>(queue == Queue::Receive ? port->bytesAvailable() : port->bytesToWrite());
}

unsigned QtSerialBackend::takeEvents()
{
    unsigned events = pending;
    pending = 0;
    // EV_RXCHAR is added again while unread bytes remain, so data left behind by a handler is
    // reported on the next call.
    if (isOpen() && port->bytesAvailable() > 0)
        events |= EV_RXCHAR;
    return events;
}

} // namespace serial
