/*
 * Opens the serial port through sequencer steps 5 and 6, then goes to the opened or failed step
 * that start was given; steps 9 and 10 report the outcome on the factory or upload screen. start
 * must run first, since it stores the rate, route and port text that these steps use. The port
 * choice is also read from the settings file and written back to it between runs.
 */
#include "jobs/ports/PortFailure.h"
#include "jobs/ports/PortOpening.h"

#include "jobs/ports/PortLimits.h"
#include "jobs/ports/SavedPort.h"
#include "jobs/upload/UploadLimits.h"
#include "serial/PortMap.h"
#include "serial/TSerial.h"

PortOpening::PortOpening(JobContext& job, const SettingsFolder& settings) : job(job), settings(settings) {}

const std::vector<StepOf<PortOpening>>& PortOpening::steps()
{
    using P = PortOpening;
    static const std::vector<StepOf<P>> table = {
        {5, "open port", &P::openPort, false},
        {6, "wait for open port", &P::waitUntilOpen, false},
        {9, "port failed (factory)", &P::showFactoryFailure, false},
        {10, "port opened or failed (upload)", &P::showUploadPort, false},
    };
    return table;
}

void PortOpening::start(uint16_t rate, Route to, const std::string& port, const std::string& baudText)
{
    baud = rate;
    route = to;
    portGiven = port;
    baudGiven = baudText;
    job.sequencer.go(5);
}

std::string PortOpening::portText() const
{
    return job.serial.DevicePath().empty() ? std::to_string(job.serial.Port()) : job.serial.DevicePath();
}

std::string PortOpening::openFailure(const std::string& text) const
{
    return portFailureText(job.serial, text);
}

void PortOpening::applyPort()
{
    const std::string& text = portGiven;
    // A device path is used as given. Anything else is taken as a port number, with an empty text
    // meaning port 0.
    if (serial::isDevicePathText(text)) {
        job.serial.setDevicePath(text);
    } else {
        job.serial.setDevicePath("");
        job.serial.setPort(text.empty() ? 0 : std::stoi(text));
    }
}

void PortOpening::openPort()
{
    job.setRate(baud);
    applyPort();
    // The port is flushed and the inbox cleared after activating, so nothing from before this
    // opening is read as a reply.
    job.serial.setActive(true);
    job.serial.FlushRx();
    job.serial.FlushTx();
    job.link.clearReceived();
    openTicks = 0;
    job.sequencer.go(6);
}

void PortOpening::waitUntilOpen()
{
    // Counted every tick: with PortOpenTickLimit at 20, the 20th tick without an open port takes
    // the failed route.
    ++openTicks;
    if (job.serial.Active()) {
        job.serial.FlushRx();
        job.link.clearReceived();
        job.sequencer.go(route.opened);
    } else if (openTicks >= ports::PortOpenTickLimit) {
        job.sequencer.go(route.failed);
    }
}

void PortOpening::openFailed(const std::string& text, TextScreen screen)
{
    const std::string message = openFailure(text);
    // The screen's own text does not say how to get the permission; the way
    // to fix it goes where the screen shows trouble.
    if (!job.serial.DeniedGroup().empty()) {
        // The screen gets the message only when a permission group is known; the job always ends
        // with PortError.
        if (screen == TextScreen::Upload)
            job.showUploadText(TextRole::Detail, message);
        else
            job.addHistory(message);
    }
    job.endJob(JobEnd::PortError, message);
}

void PortOpening::showFactoryFailure()
{
    job.addHistory("Com Port failed to open");
    openFailed("Com Port failed to open", TextScreen::Factory);
}

void PortOpening::showUploadPort()
{
    std::string verb = "did not";
    // Step 10 handles both outcomes: an open port is saved and the user is asked for a file,
    // otherwise the job ends.
    if (job.serial.Active()) {
        job.tellScene({JobScene::Kind::FileWanted});
        saveGivenPort();
        verb = "is";
    }
    const std::string text =
        "Port " + verb + " open on Com " + portText() + " at " + std::to_string(job.serial.Baudrate()) + " baud";
    job.showUploadText(TextRole::Status, text);
    job.setTextShown(TextScreen::Upload, TextRole::Advice, false);
    if (job.serial.Active())
        job.promptUser(JobPrompt::ChooseFile);
    else
        openFailed(text, TextScreen::Upload);
}

void PortOpening::loadSettings()
{
    // The rate is not kept: every start offers the usual one again.
    savedPortText = SavedPortIn(settings.read(PortSettingsFileName)).value_or(FirstPortText);
    // The saved rate is never read back, and FirstPortText is used when the file gives no port.
    savedBaudText = std::to_string(upload::DefaultBaud);
    JobScene loaded{JobScene::Kind::PortsLoaded};
    loaded.port = savedPortText;
    loaded.baud = savedBaudText;
    job.tellScene(loaded);
}

void PortOpening::saveSettings(const std::string& port, const std::string& baudText)
{
    // Only the port is compared, so the same port with a new rate writes nothing. The file holds
    // "port,rate" followed by CRLF.
    if (!rememberPort || port == savedPortText)
        return;
    settings.write(PortSettingsFileName, port + ',' + baudText + "\r\n");
}
