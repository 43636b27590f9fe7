#pragma once
// The job object that the window and the command line talk to: the
// requests that start and move jobs, the tick, and the parts of the jobs. What lasts
// from one run to the next is here: the port and its settings, the capture
// file, the program folder, the view and the options. Each run (a
// conversion, a software upload, a factory upload) makes its parts afresh
// when it starts. Jobs tell events; the presenter draws them into View, which
// the Qt window renders.

#include "capture/CaptureFile.h"
#include "jobs/Clock.h"
#include "jobs/JobContext.h"
#include "jobs/JobEvents.h"
#include "jobs/JobLogObserver.h"
#include "jobs/JobObservers.h"
#include "jobs/SettingsFolder.h"
#include "jobs/UserInterface.h"
#include "jobs/ViewModel.h"
#include "jobs/factory/BootstrapLoaderJob.h"
#include "jobs/link/UnitLink.h"
#include "jobs/ports/PortOpening.h"
#include "jobs/prepare/FirmwarePreparation.h"
#include "jobs/screen/ScreenPresenter.h"
#include "jobs/sequencer/StepSequencer.h"
#include "jobs/upload/BootBlockUpload.h"
#include "serial/TSerial.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class JobControls {
public:
    // programDir ends with '/'; ports resolves port numbers to devices.
    JobControls(UserInterface& ui, Clock& clock, std::unique_ptr<serial::SerialBackend> backend, std::string programDir,
           TSerial::DeviceResolver ports);
    ~JobControls();
    JobControls(const JobControls&) = delete;
    JobControls& operator=(const JobControls&) = delete;

    ViewModel View;
    TSerial Serial1;

    // What a front end asks for; the window's buttons ask the same with what
    // its boxes hold. A port is a number 1 to 9 or a device path; a rate is
    // as typed.
    void startUpload(const std::string& port, const std::string& baudText);
    // The file to prepare for the upload whose port is open.
    void uploadFile(const std::string& name, const std::string& folder = {});
    // Start Upload: the prepared file goes to the unit.
    void beginUpload();
    // baudText is only kept with the port for the next start.
    void startFactory(const std::string& port, const std::string& baudText);
    // The factory job's jumpers are fitted and the unit is on.
    void proceed();
    // The user picks the file to prepare.
    void chooseFile();
    // The prepared file of the last upload goes to the unit again.
    void repeatUpload();
    // Back to the choice of a job; the port is opened afresh by the next.
    void backToStart();
    void showHelp();
    // Capture closed, and the window with it.
    void closeWindow();
    // Capture switched on or off, and the screen told.
    void toggleCapture();

    // Start-up.
    void FormActivate();

    // One tick of the step timer (SequencerTick).
    void Timer1Timer();
    bool Timer1Enabled() const { return sequencer.enabled(); }

    // Kept for the next start unless it is the port already kept.
    void savePortSettings(const std::string& port, const std::string& baudText) { ports.saveSettings(port, baudText); }
    // The user set the pace of uploads; kept for the next start.
    void transferChosen(bool fast);

    // Unit command exchange.
    void ReadMessage(TSerial& Sender);
    // False when a pair is not hexadecimal; the error has been shown.
    [[nodiscard]] bool SendHexBytes(const std::string& HexText);

    // Capture file.
    bool CaptureEnabled() const { return capture.CaptureEnabled(); }
    // Capture switched on, and the screen told.
    void startCapture();
    void CloseCapture() { context.closeCapture(); }

    // The chosen file of this run prepared again from its start.
    void PrepareInputFile();

    // observer is told when the job waits for the user, moves on, shows a
    // text and ends, until the subscription goes; any number may listen.
    [[nodiscard]] JobObservers::Subscription subscribe(JobObserver& observer) { return observers.subscribe(observer); }
    // The one observer of those who set it here, in place of the last one;
    // null: none. Subscribers are not affected.
    void setJobObserver(JobObserver* observer)
    {
        setObserver = observer ? observers.subscribe(*observer) : JobObservers::Subscription{};
    }
    // Ends a running job from outside (Ctrl-C, a closing window): capture
    // and port closed, half-made files removed.
    void InterruptJob();
    // The job is in a step that talks to the unit: stopping it now may
    // leave the unit half written.
    bool talkingToUnit() const { return sequencer.talkingToUnit(); }
    // The last unit met was not touched because its record could not be
    // begun in the log.
    bool unitRecordRefused() const { return jobLog.startRefused(); }
    // How far a job talking to the unit has come with its flash.
    enum class UnitStage {
        Idle,       // not talking to the unit
        NotWritten, // before "GO": nothing on the unit has changed
        Writing,    // erase and transfer: the unit has no working firmware
        Written,    // after "THANK YOU": only the checks are left
    };
    UnitStage unitStage() const;

    // What front ends and tests read of the job; they change it only
    // through the handlers. Each is filled from the run under way (or the
    // last one), empty where there is none.
    struct JobView {
        int16_t SeqState;
        uint16_t JobBaudRate;
        int16_t HelpContextNo;
        const std::string& ProgramDir;
        bool ConversionImageSelected;
        const std::string& FileDialogFilter;
        bool FastTransfer;
        bool PrepareAtOnce;
        bool WaitForUnit;
    };
    struct PortView {
        int16_t PortOpenTicks = 0;
        std::string SavedPortText;
        std::string SavedBaudText;
    };
    struct ExchangeView {
        std::string RxText;
        // "U" sent in the handshake of the upload under way.
        int16_t TryCount = 0;
    };
    struct PreparationView {
        std::string InputFileName;
        std::string RecordFileName;
        std::string FileChecksumText;
        std::vector<std::string> ConversionWarnings;
        bool ConversionForced = false;
        std::string InputSha256;
    };
    struct UploadView {
        std::string UploadFileChecksum;
        std::string UnitChecksum;
        int BlockTotal = 0;
        int BlocksSent = 0;
        // Records sent again (the factory job's bootstrap records included).
        int Resends = 0;
    };
    struct FactoryView {
        std::string TxHexText;
        int16_t BootLineNo = 0;
        int16_t MemoLineIndex = 0;
        bool EndRecordSeen = false;
    };
    JobView job() const;
    PortView port() const { return {ports.openTicks, ports.savedPortText, ports.savedBaudText}; }
    ExchangeView exchange() const;
    PreparationView preparation() const;
    UploadView upload() const;
    FactoryView factory() const;

    // The command line's conversion: the preparation steps of an upload
    // for the file, with the estimate for the rate an upload would use.
    void StartConversion(const std::string& fileName);
    // The factory job with the conversion image in place of the flash code.
    void setConversionImageSelected(bool selected) { settings.conversionImage = selected; }
    // Each record goes out as soon as the unit asks for it, a silent unit
    // is asked again after a short time and given up after a few tries.
    // Off by default; the other phases keep their steps either way. An
    // upload under way takes the new pace from its next step.
    void setFastTransfer(bool on);
    // Every job that meets a unit appends a line to this log (none when
    // empty); version goes into each line.
    void setJobLog(const std::string& path, const std::string& version) { jobLog.setPath(path, version); }
    // Every file is converted even when it has faults that the conversion
    // otherwise refuses; they become warnings.
    void setForceConversion(bool on) { settings.forceConversion = on; }
    // The handshake of either job ("U" until "READY", the zero byte until
    // the chip answers) keeps trying until a unit answers instead of
    // giving up after its tries. Off by default.
    void setWaitForUnit(bool on)
    {
        settings.waitForUnit = on;
        jobLog.setWaitForUnit(on);
    }
    // Before an upload the unit is asked what it holds; one that holds the
    // file already is left as it is. Off by default.
    void setSkipCurrent(bool on) { settings.skipCurrent = on; }
    // The preparation steps run back to back instead of one per tick.
    void setPrepareAtOnce(bool on) { settings.prepareAtOnce = on; }
    // Several jobs of one run share a program directory: each captures to
    // its own file and none of them changes the saved port.
    void setCaptureFileName(const std::string& name) { captureFileName = name; }
    // The file the user gave, when the upload's records were made of it
    // before this job: the log names it, with what its conversion said.
    struct GivenFile {
        std::string name;
        std::vector<std::string> warnings;
        bool forced = false;
        std::string sha256;
    };
    void setGivenFile(GivenFile file) { givenFile = std::move(file); }
    void setRememberPort(bool on) { ports.rememberPort = on; }
    // What each unit's record says of the bench and the unit; the station
    // is the host's name unless given.
    void setRecordTags(UnitRecordTags tags);
    const UnitRecordTags& recordTags() const { return settings.tags; }
    // Asked before each unit that answered is first changed; false leaves
    // it untouched and ends the job (Interrupted).
    void setUnitGate(std::function<bool()> mayTake) { context.mayTakeUnit = std::move(mayTake); }

private:
    void LoadPortSettings() { ports.loadSettings(); }
    // The fast transfer check box and its own settings file.
    void LoadTransferSetting();
    void Serial1Message(TSerial& Sender, const std::string& RxMessage);
    void CaptureLine(const std::string& Text, const std::string& Tag) { capture.CaptureLine(Text, Tag); }
    // What lasts from one run to the next.
    struct Settings {
        std::string programDir;
        std::string fileDialogFilter;
        uint16_t baud = 0;
        bool conversionImage = false;
        // Records go out as soon as the unit asks, not at the next tick.
        bool fastTransfer = false;
        // Preparation steps run back to back, not one per tick.
        bool prepareAtOnce = false;
        // The handshakes keep trying until a unit answers.
        bool waitForUnit = false;
        bool forceConversion = false;
        bool skipCurrent = false;
        UnitRecordTags tags;
    };
    // The parts of one run, made when it starts; the next run starts with
    // none of them.
    struct Run {
        std::optional<FirmwarePreparation> preparation;
        std::optional<BootBlockUpload> upload;
        std::optional<BootstrapLoaderJob> factory;
        // The prepared file waits for Start Upload.
        bool startOffered = false;
    };

    void addSteps();
    void runStep(int16_t step);
    // A step, or the receive path's step, whose exception ends the job.
    void guardedStep(const std::function<void()>& step);
    // A job of the user's starts: nothing of the run before it stays.
    void startRun(TextScreen screen);
    [[nodiscard]] bool startJobChecks(const std::string& port);
    void portLost();
    // checkFirst: a directory, FIFO or device is named as such before any work.
    void prepareFile(const std::string& name, const std::string& folder, bool checkFirst);
    void runPreparationNow();
    // The prepared upload waits for Start Upload.
    void uploadReady(std::shared_ptr<const PreparedUpload> prepared);
    void uploadFlashCode(std::shared_ptr<const PreparedUpload> prepared);
    BootBlockUpload::Pacing pacing() const;
    // The check box shows the pace.
    void showPace(bool fast);
    void describeLoggedJob(JobLogEntry& entry) const;
    // Records the unit asked for again in this run, bootstrap records too.
    int resends() const;
    void discardUnfinished();

    // Tests set up situations that no handler makes.
    friend struct JobControlsTestAccess;

    UserInterface& ui;
    Clock& clock;
    Settings settings;
    CaptureFile capture;
    std::string startDir;
    std::string captureFileName = "Capture.txt";
    std::optional<GivenFile> givenFile;
    bool activated = false;
    JobObservers observers;
    JobObservers::Subscription setObserver;
    JobLogObserver jobLog;
    JobObservers::Subscription jobLogSubscription;
    // Draws the view from the job's events, before any front end hears them.
    ScreenPresenter presenter;
    JobObservers::Subscription presenterSubscription;
    StepSequencer sequencer;
    UnitLink link;
    JobContext context;
    SettingsFolder settingsFolder;
    PortOpening ports;
    std::optional<Run> run;
};
