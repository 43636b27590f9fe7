/*
 * Builds the parts that last between runs, wires the port's receive events into the unit link,
 * answers the window's requests, and reads the run under way into views. Members are built in the
 * order the class declares them. The observers therefore exist before the log and the presenter
 * subscribe, and the log subscribes first. Each view is filled from the optional run and its
 * optional parts, with empty values where a part is absent.
 */
#include "jobs/JobControls.h"

#include "firmware/FileHandle.h"
#include "serial/PortMap.h"

// The capture's time stamps come from the clock's long time text. The sequencer, link and context
// receive references to members that are declared, and so built, before them.
JobControls::JobControls(UserInterface& ui, Clock& clock, std::unique_ptr<serial::SerialBackend> backend, std::string programDir,
               TSerial::DeviceResolver ports)
    : Serial1(std::move(backend), std::move(ports)), ui(ui),
      clock(clock), capture([&clock] { return clock.longTimeText(); }),
      startDir(std::move(programDir)), jobLog(clock, [this](JobLogEntry& entry) { describeLoggedJob(entry); }),
      // The log is the first to hear of a job's end.
      jobLogSubscription(observers.subscribe(jobLog)), presenter(View),
      presenterSubscription(observers.subscribe(presenter)), link(Serial1, capture),
      context(Serial1, capture, ui, clock, sequencer, link, observers, jobLog),
      settingsFolder(settings.programDir, ui), ports(context, settingsFolder)
{
    // Eight data bits without parity; a carriage return ends a message.
    Serial1.setDataBits(d8bit);
    Serial1.setCheckParity(false);
    Serial1.MessageEndChar = '\r';
    Serial1.NotifyErrors = neEvent;
    Serial1.OnRxData = [this](TSerial& sender) { ReadMessage(sender); };
    Serial1.OnMessage = [this](TSerial& sender, const std::string& message) { Serial1Message(sender, message); };
    // Lets a fast upload take the unit's record request as soon as it arrives, when the run holds
    // an upload that is waiting for one.
    link.onReceived = [this] {
        // Not while a step is under way (its error box may be open): the
        // tick takes the request from there.
        BootBlockUpload* upload = run && run->upload ? &*run->upload : nullptr;
        if (upload && upload->waitsForRecordRequest() && !sequencer.busy())
            guardedStep([upload] { upload->takeRecordRequest(); });
    };
    addSteps();
    setRecordTags({});
}

JobControls::~JobControls() = default;

// Only the first activation resets the program folder, help page and conversion choice, loads the
// saved port and transfer settings, and stops and then enables the sequencer.
void JobControls::FormActivate()
{
    if (activated)
        return;
    activated = true;
    context.tellScene({JobScene::Kind::WindowOpened});
    settings.programDir = startDir;
    context.helpContext = 1;
    settings.conversionImage = false;
    LoadPortSettings();
    LoadTransferSetting();
    sequencer.stop();
    sequencer.enable();
}

JobControls::JobView JobControls::job() const
{
    return JobView{sequencer.current(),      settings.baud,
                   context.helpContext,      settings.programDir,
                   settings.conversionImage, settings.fileDialogFilter,
                   settings.fastTransfer,    settings.prepareAtOnce,
                   settings.waitForUnit};
}

JobControls::ExchangeView JobControls::exchange() const
{
    // TryCount is zero when the run holds no upload.
    return ExchangeView{link.received(), static_cast<int16_t>(run && run->upload ? run->upload->handshakeTries() : 0)};
}

JobControls::PreparationView JobControls::preparation() const
{
    PreparationView view;
    // A factory run fills only the file checksum; the other fields stay empty.
    if (run && run->factory) {
        view.FileChecksumText = run->factory->fileChecksum();
    } else if (run && run->preparation) {
        const FirmwarePreparation& p = *run->preparation;
        view = {p.inputFileName,      p.recordFileName,   p.fileChecksumText,
                p.conversionWarnings, p.conversionForced, p.inputSha256};
    }
    return view;
}

JobControls::UploadView JobControls::upload() const
{
    if (!run || !run->upload)
        return {};
    const BootBlockUpload& u = *run->upload;
    return UploadView{u.uploadFileChecksum, u.unitChecksum, u.blockTotal(), u.recordsSent(), resends()};
}

int JobControls::resends() const
{
    if (!run)
        return 0;
    // Upload resends and factory resends are added together, each counting zero when its part is
    // absent.
    return (run->upload ? run->upload->recordsResent() : 0) + (run->factory ? run->factory->resends() : 0);
}

JobControls::FactoryView JobControls::factory() const
{
    if (!run || !run->factory)
        return {};
    // A factory job without a bootstrap transfer gives an empty view.
    const BootstrapTransfer* b = run->factory->bootstrap();
    if (!b)
        return {};
    return FactoryView{b->txHexText, b->bootLineNo, b->memoLineIndex, b->endRecordSeen};
}

bool JobControls::startJobChecks(const std::string& port)
{
    // A port must be number text or a device path; anything else ends the job as a port error
    // before the log is checked.
    if (!serial::isPortNumberText(port) && !serial::isDevicePathText(port)) {
        const std::string message =
            "Port \"" + port + "\" is not valid: choose a port number from 1 to 9 or type a device path";
        context.failJob(JobEnd::PortError, message);
        return false;
    }
    // A log that cannot take the job's line stops the job before the unit
    // is touched: a unit must not go unrecorded.
    if (!jobLog.path().empty()) {
        try {
            firmware::CheckAppendable(jobLog.path());
        } catch (const std::exception& e) {
            context.showError(e.what());
            context.endJob(JobEnd::FileError, e.what(), true);
            return false;
        }
    }
    return true;
}

// Empties both port buffers and the link's received text and withdraws any offered upload start,
// so the next job does not see bytes from this one.
void JobControls::backToStart()
{
    jobLog.cancel();
    context.helpContext = 1;
    Serial1.FlushRx();
    Serial1.FlushTx();
    link.clearReceived();
    if (run)
        run->startOffered = false;
    context.tellScene({JobScene::Kind::BackToStart});
    sequencer.stop();
}

void JobControls::showHelp()
{
    ui.showHelp(context.helpContext);
}

void JobControls::closeWindow()
{
    if (CaptureEnabled())
        CloseCapture();
    ui.closeMainWindow();
}

void JobControls::toggleCapture()
{
    // The capture file is captureFileName in the program folder; a failure to open it is shown
    // before the capture state is told.
    capture.ToggleCapture(settings.programDir + captureFileName);
    context.reportCaptureFailure();
    context.showCaptureState();
}

void JobControls::startCapture()
{
    if (!CaptureEnabled())
        toggleCapture();
}

void JobControls::ReadMessage(TSerial& Sender)
{
    std::string received;
    // Reads up to 255 characters; when nothing is read, the link is not called.
    if (Sender.ReadText(received, 255) <= 0)
        return;
    link.receive(received);
    context.reportCaptureFailure();
}

void JobControls::Serial1Message(TSerial&, const std::string& RxMessage)
{
    link.receiveMessage(RxMessage);
    context.reportCaptureFailure();
}

bool JobControls::SendHexBytes(const std::string& HexText)
{
    const std::string error = link.sendHexBytes(HexText);
    if (!error.empty())
        context.showError(error);
    return error.empty();
}
