/*
 * Holds the main window's logic without the window. The constructor routes the serial port's
 * errors, received data and complete messages to this object. FormActivate prepares the screen and
 * loads settings once. The buttons either check input and start a job by setting SeqState to its
 * first step, or return to the opening screen. Capture and the settings files are handled through
 * the capture object and the program directory.
 */
#include "jobs/TForm1.h"

#include "common/SafeFile.h"
#include "firmware/FileHandle.h"
#include "jobs/ports/PortLimits.h"

#include "common/ShortText.h"

#include "serial/PortMap.h"

TForm1::TForm1(UserInterface& ui, Clock& clock, std::unique_ptr<serial::SerialBackend> backend, std::string programDir,
               TSerial::DeviceResolver ports)
    : Serial1(std::move(backend), std::move(ports), [&ui](const std::string& text) { ui.showError(text); }), ui(ui),
      clock(clock), capture([&clock] { return clock.longTimeText(); },
                            [this](const std::string& message) { captureFailed(message); }),
      startDir(std::move(programDir))
{
    Serial1.setDataBits(d8bit);
    Serial1.setCheckParity(false);
    // Received text ends a message at each carriage return, and that message is what OnMessage is
    // given.
    Serial1.MessageEndChar = '\r';
    Serial1.NotifyErrors = neEvent;
    Serial1.OnRxData = [this](TSerial& sender) { ReadMessage(sender); };
    Serial1.OnMessage = [this](TSerial& sender, const std::string& message) { Serial1Message(sender, message); };
}

TForm1::~TForm1() = default;

void TForm1::FormActivate()
{
    // Only the first activation sets things up; later activations return at once.
    if (activated)
        return;
    activated = true;
    View.Window.setCaption(View.Window.caption() + " - RANA or RANX");
    for (Control* label : {&View.Label2, &View.Label4, &View.Label8, &View.Label14, &View.Label15})
        label->setCaption("");
    for (Control* label : {&View.Label2, &View.Label3, &View.Label11, &View.Label12, &View.Label13, &View.Label14,
                           &View.Label17, &View.Label20})
        label->setColour(Colour::Blue);
    View.Label7.setColour(Colour::Red);
    View.Label22.setColour(Colour::Red);
    View.Label6.setFontSize(13);
    View.Label7.setFontSize(12);
    View.Label13.setFontSize(11);
    View.Label22.setFontSize(11);
    jobState.ProgramDir = startDir;
    jobState.HelpContextNo = 1;
    View.MainBox.hide();
    View.RunBox.hide();
    jobState.IsMainUpload = true;
    jobState.ConversionImageSelected = false;
    LoadPortSettings();
    LoadTransferSetting();
    exchangeState.WaitLimit = ports::StartUpWaitLimit;
    // With SeqState 0 and the timer on, ticks run but do nothing until a button sets a step.
    jobState.SeqState = 0;
    timerEnabled = true;
}

bool TForm1::startJobChecks()
{
    std::string port = View.CommPortBox.text();
    // Either a port number or a device path is accepted; anything else ends the job as a port
    // error before the port is opened.
    if (!serial::isPortNumberText(port) && !serial::isDevicePathText(port)) {
        const std::string message =
            "Port \"" + port + "\" is not valid: choose a port number from 1 to 9 or type a device path";
        failJob(JobEnd::PortError, message);
        return false;
    }
    // A log that cannot take the job's line stops the job before the unit
    // is touched: a unit must not go unrecorded.
    if (!jobLogPath.empty()) {
        try {
            firmware::CheckAppendable(jobLogPath);
        } catch (const std::exception& e) {
            showError(e.what());
            // The error has already been shown, so endJob is told not to show it again.
            endJob(JobEnd::FileError, e.what(), true);
            return false;
        }
    }
    return true;
}

void TForm1::Btn2UploadClick()
{
    jobState.IsMainUpload = true;
    const std::string& rateText = View.BaudRateBox.text();
    // Only 1 to 5 decimal digits pass, so stoul cannot throw or overflow. For example, "115200"
    // has six digits and is refused, and "70000" passes the digit test but is refused for
    // exceeding 65535.
    bool digits =
        !rateText.empty() && rateText.size() <= 5 && rateText.find_first_not_of("0123456789") == std::string::npos;
    unsigned long rate = digits ? std::stoul(rateText) : 0;
    if (!digits || rate > 65535) {
        const std::string message = "'" + rateText + "' is not a valid baud rate";
        failJob(JobEnd::PortError, message);
        return;
    }
    if (!startJobChecks())
        return;
    // The checks come first, so a refused start leaves the previous run untouched. The rate is
    // stored only once startRun has begun the new run.
    startRun();
    jobState.JobBaudRate = static_cast<uint16_t>(rate);
    beginLoggedJob();
    showUploadText(TextRole::Status, "Opening Com Port...");
    showUploadText(TextRole::Detail, "");
    View.MainBox.setCaption("Main Software Upload");
    View.MainBox.show();
    View.OpeningBox.hide();
    View.RunBox.hide();
    jobState.HelpContextNo = 3;
    jobState.FileDialogFilter = "Tarnell Upload (.tuf)|*.tuf|Binary (.bin)|*.bin|";
    jobState.FileDialogFilter += "Intel HEX (.h86)|*.h86|Intel HEX (.mcs)|*.mcs|";
    // Step 5, the first port step, runs on the next tick.
    jobState.SeqState = 5;
}

void TForm1::BtnRepeatUploadClick()
{
    OpenPreparedUpload();
}

void TForm1::BtnBackToStartClick()
{
    // A job given up before the unit was met leaves no line.
    loggedJobRunning = false;
    jobState.HelpContextNo = 1;
    // Both port buffers and RxText are emptied, so nothing from the abandoned job reaches the next
    // one.
    Serial1.FlushRx();
    Serial1.FlushTx();
    exchangeState.RxText.clear();
    for (Control* c :
         {&View.BtnChooseFile, &View.BtnRepeatUpload, &View.BtnBackToStart, &View.FactoryBox, &View.MainBox})
        c->hide();
    View.OpeningBox.show();
    // Back to idle, so later ticks run no step.
    jobState.SeqState = 0;
}

void TForm1::BtnHelpClick()
{
    ui.showHelp(jobState.HelpContextNo);
}

void TForm1::BtnCloseClick()
{
    // The capture is closed before the window goes.
    if (CaptureEnabled())
        CloseCapture();
    ui.closeMainWindow();
}

// Capture.

void TForm1::ToggleCapture()
{
    // The capture file lies in the program directory, under the name set by setCaptureFileName.
    capture.ToggleCapture(jobState.ProgramDir + captureFileName);
}

void TForm1::CloseCapture()
{
    capture.CloseCapture();
    showCaptureState();
}

void TForm1::CaptureLine(const std::string& Text, const std::string& Tag)
{
    capture.CaptureLine(Text, Tag);
}

void TForm1::CaptureRecord()
{
    capture.CaptureRecord(uploadState.BlockRecord.data());
}

void TForm1::BtnCaptureFileClick()
{
    ToggleCapture();
    showCaptureState();
}

void TForm1::showCaptureState()
{
    if (CaptureEnabled()) {
        View.BtnCaptureFile.setCaption("&Disable Capture File");
        View.Label11.setCaption("Enabled");
        View.Label11.show();
    } else {
        View.BtnCaptureFile.setCaption("&Enable Capture File");
        View.Label11.setCaption("Disabled");
    }
}

void TForm1::captureFailed(const std::string& message)
{
    // The button and label are updated first, so they match the capture's state while the error
    // box is up.
    showCaptureState();
    showError(message);
}

std::string TForm1::readSettingsFile(const std::string& name)
{
    // ProgramDir is set in FormActivate; before that, the name alone is used as the path.
    const std::string path = jobState.ProgramDir + name;
    const common::SmallFile file = common::readSmallFile(path);
    if (!file.ok() && !file.missing())
        showError("Cannot read " + path + ": " + file.failure + "; it is ignored");
    return file.text; // empty, as no file, when it cannot be read
}

void TForm1::writeSettingsFile(const std::string& name, const std::string& text)
{
    // Any exception from writing is shown and not passed on.
    try {
        firmware::OutputFile file(jobState.ProgramDir + name);
        file.writeAll(text.data(), text.size());
        file.commit();
    } catch (const std::exception& e) {
        showError(e.what());
    }
}
