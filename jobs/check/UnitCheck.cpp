/*
 * Runs a check of one unit over the serial port: it opens the port at the query rate, then asks
 * for the software version and then the memory checksum through a UnitQuery. If the settings carry
 * a file checksum, it compares the two. start() opens the port, and each tick() polls it, moving
 * the state from Opening to Asking; interrupt() or any outcome goes through finish(). finish()
 * closes the port, writes the end to the job log and tells the observers. Observers receive every
 * text line, the query phase, any log notice and the end.
 */
#include "jobs/check/UnitCheck.h"

#include "firmware/FileHandle.h"
#include "jobs/HostName.h"
#include "jobs/JobKinds.h"
#include "jobs/JobLog.h"
#include "jobs/check/CheckLimits.h"
#include "jobs/ports/PortFailure.h"
#include "jobs/ports/PortLimits.h"
#include "serial/PortMap.h"

// The log fills each entry through describeLogged, which reads this check's settings and port.
// Capture is built from a function that yields an empty string.
UnitCheck::UnitCheck(Clock& clock, std::unique_ptr<serial::SerialBackend> backend, TSerial::DeviceResolver ports,
                     Settings settings)
    : settings(std::move(settings)), log(clock, [this](JobLogEntry& entry) { describeLogged(entry); }),
      logSubscription(observers.subscribe(log)), serial(std::move(backend), std::move(ports)),
      capture([] { return std::string(); }), link(serial, capture)
{
    serial.setDataBits(d8bit);
    serial.setCheckParity(false);
    serial.NotifyErrors = neEvent;
    serial.OnRxData = [this](TSerial& sender) { readReceived(sender); };
    // this-> is needed because the parameter named settings shadows the member and has already
    // been moved from.
    log.setPath(this->settings.logPath, this->settings.version);
}

UnitCheck::~UnitCheck() = default;

void UnitCheck::start()
{
    // Calls made while opening, asking or after the end are ignored.
    if (state != State::Idle)
        return;
    const std::string& port = settings.port;
    // Text that is neither a port number nor a device path ends the check with PortError before
    // the log begins or a port is touched.
    if (!serial::isPortNumberText(port) && !serial::isDevicePathText(port)) {
        finish(JobEnd::PortError,
               "Port \"" + port + "\" is not valid: choose a port number from 1 to 9 or type a device path");
        return;
    }
    // A unit must not go unrecorded: a log that cannot take the line stops
    // the check before the unit is asked.
    if (!settings.logPath.empty()) {
        try {
            firmware::CheckAppendable(settings.logPath);
        } catch (const std::exception& e) {
            finish(JobEnd::FileError, e.what());
            return;
        }
    }
    log.begin();
    // A device path wins. Otherwise any earlier path is cleared so that the port number is used;
    // stoi gets only text already accepted as a port number.
    if (serial::isDevicePathText(port)) {
        serial.setDevicePath(port);
    } else {
        serial.setDevicePath("");
        serial.setPort(std::stoi(port));
    }
    serial.setBaudrate(check::QueryBaud);
    say(TextRole::Status, "Opening Com Port...");
    state = State::Opening;
    openTicks = 0;
    serial.setActive(true);
    // If the backend opens at once, the first question goes now; otherwise tick() keeps polling.
    if (serial.Active())
        portOpened();
}

void UnitCheck::tick()
{
    if (!running())
        return;
    serial.pollNotifications();
    if (state == State::Opening) {
        if (serial.Active()) {
            portOpened();
        } else if (++openTicks >= ports::PortOpenTickLimit) {
            finish(JobEnd::PortError, portFailureText(serial, "Port did not open on Com " + settings.port + " at " +
                                                                  std::to_string(check::QueryBaud) + " baud"));
        }
        return;
    }
    // A port that closes while asking ends the check as PortLost, with the same text shown as
    // progress and given as the end message.
    if (!serial.Active()) {
        const std::string message = portLostText(serial);
        say(TextRole::Progress, message);
        finish(JobEnd::PortLost, message);
        return;
    }
    if (state == State::Asking)
        ask();
}

void UnitCheck::interrupt()
{
    if (!running())
        return;
    finish(JobEnd::Interrupted, "Interrupted");
}

void UnitCheck::readReceived(TSerial& sender)
{
    std::string text;
    // Reads at most 255 characters per event; a read that returns nothing passes nothing to the
    // link.
    if (sender.ReadText(text, 255) > 0)
        link.receive(text);
}

void UnitCheck::portOpened()
{
    // Both buffers and the link's received text are cleared, so bytes from before the open are not
    // taken as an answer.
    serial.FlushRx();
    serial.FlushTx();
    link.clearReceived();
    say(TextRole::Status,
        "Port is open on Com " + settings.port + " at " + std::to_string(serial.Baudrate()) + " baud");
    say(TextRole::Progress, "Querying unit software version ...");
    // Each version question waits 20 ticks, at most 3 are sent, and the checksum answer gets 200
    // ticks.
    query.emplace(link, UnitQuery::Limits{check::VersionWaitTicks, check::VersionTries, check::ChecksumWaitTicks});
    observers.tell([](JobObserver& o) { o.jobPhase(JobPhase::Query); });
    state = State::Asking;
    // The first question goes as soon as the port is open.
    ask();
}

void UnitCheck::ask()
{
    // Unlike the upload's steps, the check asks in the tick that decides to:
    // a question again at once after a silent second, "FCS?" right after the
    // version.
    do {
        // The query is ticked again at once while its phase is AskVersion or AskChecksum. So once
        // the version is told, the next pass in the same call reports the checksum question
        // without waiting for another tick.
        switch (query->tick()) {
        case UnitQuery::News::VersionTold: say(TextRole::Result, "Software version: " + query->version()); break;
        case UnitQuery::News::AskedChecksum: say(TextRole::Progress, "Querying unit memory checksum ..."); break;
        // Return rather than break, since the loop would test the phase of a finished query.
        case UnitQuery::News::Ended: compare(); return;
        case UnitQuery::News::Nothing:
        case UnitQuery::News::AskedVersion: break;
        }
    } while (query->phase() == UnitQuery::Phase::AskVersion || query->phase() == UnitQuery::Phase::AskChecksum);
}

void UnitCheck::compare()
{
    // After Ended the query holds a result, and only a timeout or a missing checksum ends the
    // check early.
    const UnitQuery::Result& result = *query->result();
    if (result.kind == UnitQuery::Result::Kind::TimedOut) {
        say(TextRole::Progress, result.message);
        finish(JobEnd::TimedOut, result.message);
        return;
    }
    if (result.kind == UnitQuery::Result::Kind::NoChecksum) {
        say(TextRole::Progress, result.message);
        finish(JobEnd::UnitFailure, result.message);
        return;
    }
    const std::string& checksum = query->checksum();
    say(TextRole::Status, "Unit checksum: " + checksum);
    // Without a file checksum there is nothing to compare: the check ends Done, reporting the
    // version and the unit's checksum.
    if (settings.fileChecksum.empty()) {
        finish(JobEnd::Done, "Software version " + query->version() + ", unit checksum " + checksum);
        return;
    }
    say(TextRole::Detail, "File checksum: " + settings.fileChecksum);
    // Exact, as the upload compares: the unit writes upper-case digits.
    if (checksum == settings.fileChecksum) {
        say(TextRole::Result, "Checksums match");
        finish(JobEnd::Verified, "Checksums match");
    } else {
        say(TextRole::Result, "Checksums different");
        finish(JobEnd::UnitFailure, "Checksums different");
    }
}

void UnitCheck::say(TextRole role, const std::string& text)
{
    // Every line goes to the upload screen and replaces the text of its role.
    const JobText line{TextScreen::Upload, role, JobText::Change::Set, text, true};
    observers.tell([&](JobObserver& o) { o.jobText(line); });
}

void UnitCheck::finish(JobEnd kind, const std::string& message)
{
    state = State::Ended;
    // The port is closed before the log or any observer hears of the end.
    serial.setActive(false);
    const JobResult result{kind, message, false};
    // A check changes no unit: a line the log refused is a notice, and the
    // check's own end still reaches its front end.
    if (const std::string failure = log.recordEnd(result); !failure.empty())
        observers.tell([&](JobObserver& o) { o.jobNotice(failure); });
    // Observers hear the end even when the log refused its line.
    observers.tell([&](JobObserver& o) { o.jobEnded(result); });
}

void UnitCheck::describeLogged(JobLogEntry& entry) const
{
    entry.kind = jobKindRow(JobKind::Check).logKind;
    entry.tags = settings.tags;
    // A station left empty in the tags is filled with this computer's host name.
    if (entry.tags.station.empty())
        entry.tags.station = hostName();
    entry.port = settings.port;
    entry.device = serial.deviceName();
    // The USB serial number is looked up from the name of the device the port used.
    entry.usbSerial = serial::PortMap::details(entry.device).serialNumber;
    entry.file = settings.file;
    entry.fileChecksum = settings.fileChecksum;
    entry.fileSha256 = settings.fileSha256;
    entry.records = settings.records;
    entry.warnings = settings.warnings;
    entry.forced = settings.forced;
    entry.unitChecksum = unitChecksum();
    entry.unitVersion = softwareVersion();
}
