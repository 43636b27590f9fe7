#pragma once
// The main window's behaviour without the window: the job state, the step
// sequencer and the handlers of every button. Screen effects go to View,
// which the Qt window renders; every line of the job's text also goes out as
// an event (JobText), from which the command line prints.

#include "jobs/JobEvents.h"
#include "jobs/JobObservers.h"
#include "jobs/Clock.h"
#include "jobs/UserInterface.h"
#include "jobs/ViewModel.h"
#include "capture/CaptureFile.h"
#include "firmware/FileHandle.h"
#include "firmware/ImageFile.h"
#include "firmware/IntelHexReader.h"
#include "firmware/UploadRecordFile.h"
#include "serial/TSerial.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class TForm1 {
public:
    // programDir ends with '/'; ports resolves port numbers to devices.
    TForm1(UserInterface& ui, Clock& clock, std::unique_ptr<serial::SerialBackend> backend, std::string programDir,
           TSerial::DeviceResolver ports);
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    ViewModel View;
    TSerial Serial1;

    // Start-up and the buttons.
    void FormActivate();
    void Btn2UploadClick();
    void BtnRepeatUploadClick();
    void BtnBackToStartClick();
    void BtnHelpClick();
    void BtnCloseClick();
    void BtnCaptureFileClick();
    void BtnChooseFileClick();
    void BtnStartRunClick();
    void BtnBootClick();
    void BtnGoOnClick();

    // One tick of the step timer (SequencerTick).
    void Timer1Timer();
    bool Timer1Enabled() const { return timerEnabled; }

    void LoadPortSettings();
    void SavePortSettings();
    // The fast transfer check box and its own settings file.
    void LoadTransferSetting();
    void ChkFastTransferClick();

    // Unit command exchange.
    void ReadMessage(TSerial& Sender);
    void Serial1Message(TSerial& Sender, const std::string& RxMessage);
    void SendCommand(const std::string& Address, const std::string& Command, bool WithAddress);
    // False when a pair is not hexadecimal; the error has been shown.
    [[nodiscard]] bool SendHexBytes(const std::string& HexText);
    void SendByte(uint8_t Value);
    std::string WaitReplyCR(const std::string& Expected, int16_t TimeoutStep, int16_t SuccessStep);
    std::string WaitReplyLF(const std::string& Expected, int16_t TimeoutStep, int16_t SuccessStep);

    // Capture file.
    bool CaptureEnabled() const { return capture.CaptureEnabled(); }
    void ToggleCapture();
    void CloseCapture();
    void CaptureLine(const std::string& Text, const std::string& Tag);
    void CaptureRecord();

    // Firmware preparation and upload.
    void PrepareInputFile();
    void OpenPreparedUpload();
    void SendRecord();
    void SendNextRecord();
    std::string UploadTimeEstimate();
    uint8_t PrepareBootRecord();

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
    bool talkingToUnit() const;
    // How far a job talking to the unit has come with its flash.
    enum class UnitStage {
        Idle,       // not talking to the unit
        NotWritten, // before "GO": nothing on the unit has changed
        Writing,    // erase and transfer: the unit has no working firmware
        Written,    // after "THANK YOU": only the checks are left
    };
    UnitStage unitStage() const;

    // The job's state, grouped by the subsystem that owns it; front ends
    // read it here and change it only through the handlers.
    struct JobState {
        int16_t SeqState = 0;
        bool IsMainUpload = true;
        uint16_t JobBaudRate = 0;
        double StartTime = 0;
        int16_t HelpContextNo = 0;
        std::string ProgramDir;
        bool ConversionImageSelected = false;
        std::string FileDialogFilter;
        // Records go out as soon as the unit asks, not at the next tick.
        bool FastTransfer = false;
        // Preparation steps run back to back, not one per tick.
        bool PrepareAtOnce = false;
        // The handshakes keep trying until a unit answers.
        bool WaitForUnit = false;
    };
    struct PortState {
        int16_t PortOpenTicks = 0;
        std::string SavedPortText;
    };
    struct ExchangeState {
        std::string RxText;
        int16_t WaitTicks = 0;
        int16_t WaitLimit = 0;
        std::string WaitText;
        std::string ReplyText;
        int16_t TryCount = 0;
    };
    struct PreparationState {
        // As chosen; relative names lie in InputFolder.
        std::string InputFileName;
        std::string InputFolder;
        std::string BaseName;
        std::string InputExtension;
        std::string ImageFileName;
        std::string RecordFileName;
        std::string FileChecksumText;
        // Faults that forcing lets through are let through for this file.
        bool ForceThisFile = false;
        // What the conversion of this file had to tell, for the screen and
        // the log.
        std::vector<std::string> ConversionWarnings;
        bool ConversionForced = false;
    };
    struct UploadState {
        std::string UploadFileChecksum;
        std::string UnitChecksum;
        int BlockTotal = 0;
        int BlocksSent = 0;
        std::array<uint8_t, firmware::RecordSize> BlockRecord{};
        int16_t RebootTicks = 0;
        // Fast transfer: resends in a row that got no answer at all.
        int16_t SilentResends = 0;
        // The same record asked for again, in a row.
        int16_t RepeatedRequests = 0;
        int16_t EraseErrorReports = 0;
    };
    struct FactoryState {
        std::string TxHexText;
        int16_t BootLineNo = 0;
        int16_t MemoLineIndex = 0;
        bool EndRecordSeen = false;
        uint8_t ExpectedReply = 0;
        int16_t BadChecksumCount = 0;
    };
    const JobState& job() const { return jobState; }
    const PortState& port() const { return portState; }
    const ExchangeState& exchange() const { return exchangeState; }
    const PreparationState& preparation() const { return prepState; }
    const UploadState& upload() const { return uploadState; }
    const FactoryState& factory() const { return factoryState; }

    // The command line's conversion: the preparation steps of an upload
    // for the file, with the estimate for the rate an upload would use.
    void StartConversion(const std::string& fileName);
    // The factory job with the conversion image in place of the flash code.
    void setConversionImageSelected(bool selected) { jobState.ConversionImageSelected = selected; }
    // Each record goes out as soon as the unit asks for it, a silent unit
    // is asked again after a short time and given up after a few tries.
    // Off by default; the other phases keep their steps either way.
    void setFastTransfer(bool on)
    {
        jobState.FastTransfer = on;
        View.ChkFastTransfer.setChecked(on);
    }
    // Every job that meets a unit appends a line to this log (none when
    // empty); version goes into each line.
    void setJobLog(const std::string& path, const std::string& version)
    {
        jobLogPath = path;
        programVersion = version;
    }
    // Every file is converted even when it has faults that the conversion
    // otherwise refuses; they become warnings.
    void setForceConversion(bool on) { forceConversion = on; }
    // The handshake of either job ("U" until "READY", the zero byte until
    // the chip answers) keeps trying until a unit answers instead of
    // giving up after its tries. Off by default.
    void setWaitForUnit(bool on) { jobState.WaitForUnit = on; }
    // The preparation steps run back to back instead of one per tick.
    void setPrepareAtOnce(bool on) { jobState.PrepareAtOnce = on; }
    // Several jobs of one run share a program directory: each captures to
    // its own file and none of them changes the saved port.
    void setCaptureFileName(const std::string& name) { captureFileName = name; }
    void setRememberPort(bool on) { rememberPort = on; }

private:
    // The step table: every step number with its method and subsystem.
    enum class Subsystem { Ports, Preparation, Upload, Factory };
    struct StepEntry {
        int16_t number;
        void (TForm1::*run)();
        Subsystem subsystem;
        bool needsPort; // the unit is talked to: a lost port ends the job here
    };
    static const std::vector<StepEntry>& stepTable();
    static const StepEntry* findStep(int16_t number);
    void runStep(int16_t step);
    void endJob(JobEnd kind, const std::string& message, bool shownAsError = false);
    // An error box, and the end of the job at the moment it failed.
    void failJob(JobEnd kind, const std::string& message);
    // A step, or the receive path's step, whose exception ends the job.
    void guardedStep(const std::function<void()>& step);
    // A job of the user's starts: nothing of the run before it stays.
    void startRun();
    // A job with a unit starts: its log line begins here.
    void beginLoggedJob();
    // The unit is met from here on: the log's start and duration count
    // from now.
    void restartLoggedJobClock();
    void markLoggedJobEnd();
    // A small settings file in the program directory: its text, empty when
    // missing or unreadable (a FIFO, directory, device, more than a few KiB:
    // a note says so); written whole, a failure shown.
    std::string readSettingsFile(const std::string& name);
    void writeSettingsFile(const std::string& name, const std::string& text);
    // "Upload will be N blocks, about ..." for the prepared file.
    void showUploadSize();
    void writeJobLog(JobEnd kind, const std::string& message);
    void promptUser(JobPrompt prompt);
    // The job's text: the screen's line shows it and every observer hears
    // of it, at the moment the job sets it.
    Control& textLine(TextScreen screen, TextRole role);
    void showText(TextScreen screen, TextRole role, const std::string& text);
    void showUploadText(TextRole role, const std::string& text) { showText(TextScreen::Upload, role, text); }
    void showFactoryText(TextRole role, const std::string& text) { showText(TextScreen::Factory, role, text); }
    void setTextShown(TextScreen screen, TextRole role, bool visible);
    void addHistory(const std::string& line);
    void replaceHistoryLine(const std::string& line);
    void restartHistory(const std::string& text);
    void tellText(const JobText& text);
    void reportProgress(JobProgress::Phase phase, int sent, int total, const std::string& text,
                        double secondsAfter = 0);
    // The pace of a job cannot change while it talks to the unit.
    void lockTransferSetting();
    void portLost();
    // A file error of a running job: shown, in the history of the factory
    // job, and the end of the job.
    void jobFileFailed(const std::string& message);
    // Each message goes to the port in one write.
    void sendBytes(std::span<const uint8_t> bytes);
    // Empties RxText, captures HexText and adds the bytes it spells to
    // bytes, up to a pair that is not hexadecimal; returns the error to show
    // for that pair, empty when there is none.
    [[nodiscard]] std::string collectHexBytes(const std::string& HexText, std::vector<uint8_t>& bytes);
    // The bootstrap's hex texts are built in: one that is not hexadecimal is
    // a fault of this program, and the job ends with it (false) before
    // anything of it is sent.
    [[nodiscard]] bool sendBootstrapHex(const std::string& hexText);
    std::string waitReply(const std::string& expected, char terminator, int16_t timeoutStep, int16_t successStep);
    // The reply up to its terminator once expected has arrived, taken out
    // of RxText; empty while it has not.
    std::string takeReply(const std::string& expected, char terminator);
    void answerBlockRequest();
    void takeBlockRequestNow();
    int16_t fastResendTicks() const;
    void unitStoppedAnswering();
    // The unit went silent, or would keep the job going for ever: the job
    // ends with the reason on the screen and in the history.
    void unitGaveOut(JobEnd kind, const std::string& message);
    void runPreparationNow();
    void routeInputFile();
    // The image's upload record file, written whole and kept for the
    // upload; throws a FileError.
    void writeRecordFile();
    // A file name of the preparation as the system opens it.
    std::string inFolder(const std::string& name) const;
    // Under the conversion result, and to the user interface one by one.
    void showConversionWarnings();
    void sendCurrentRecordAgain();
    [[nodiscard]] bool startJobChecks();
    void portStepsApplyPort();
    std::string portText() const;
    // text, followed by the system's reason the port did not open and, when
    // the user lacks permission, how to get it.
    std::string portOpenFailure(const std::string& text) const;
    // The job ends for a port that did not open, told how to fix it where
    // that is known.
    void portOpenFailed(const std::string& text);
    void showError(const std::string& message) { ui.showError(message); }
    void captureFailed(const std::string& message);
    void showCaptureState();

    void Step5();
    void Step6();
    void Step9();
    void Step10();

    // Preparation steps.
    void Step102();
    void Step104();
    void Step112();
    void Step123();
    void Step124();
    void prepareFailed(const std::string& message);

    // Upload steps.
    void Step42();
    void Step44();
    void Step45();
    void Step54();
    void Step55();
    void Step56();
    void Step57();
    void Step58();
    void Step59();
    void Step60();
    void Step66();
    void Step67();
    void Step73();
    void Step74();
    void Step75();
    void Step76();
    void Step77();
    void Step78();
    void Step79();
    void Step80();
    void Step81();
    void Step82();
    void Step83();
    void Step99();
    void Step999();
    void writeU();
    void showProgress();
    void showChecksumVerdict();

    // Factory steps.
    void Step541();
    void Step544();
    void Step545();
    void Step546();
    void Step548();
    void Step550();
    void Step552();
    void Step568();
    void Step571();
    void Step572();
    void Step573();
    void Step574();
    void Step575();
    void Step576();
    void Step599();
    void drainLine();
    void factoryFileFailed(const std::string& message);

    // Tests set up situations that no handler makes.
    friend struct TForm1TestAccess;

    JobState jobState;
    PortState portState;
    ExchangeState exchangeState;
    PreparationState prepState;
    UploadState uploadState;
    FactoryState factoryState;

    UserInterface& ui;
    Clock& clock;
    CaptureFile capture;
    std::string startDir;
    std::string captureFileName = "Capture.txt";
    bool rememberPort = true;
    bool forceConversion = false;
    bool activated = false;
    bool timerEnabled = false;
    // A step is under way (from the tick or from the receive handler).
    bool ticking = false;
    struct StepGuard {
        bool& flag;
        bool before;
        explicit StepGuard(bool& f) : flag(f), before(f) { flag = true; }
        ~StepGuard() { flag = before; }
        StepGuard(const StepGuard&) = delete;
        StepGuard& operator=(const StepGuard&) = delete;
    };
    JobObservers observers;
    JobObservers::Subscription setObserver;
    std::string jobLogPath;
    std::string programVersion;
    bool loggedJobRunning = false;
    std::string loggedJobStart;
    double loggedJobStartSeconds = 0;
    struct LoggedTime {
        std::string iso;
        double seconds = 0;
    };
    std::optional<LoggedTime> loggedJobEnd;

    // The upload record file of the job as read once at its preparation;
    // Repeat Upload reads it again.
    firmware::RecordSnapshot uploadRecords;
    firmware::ImageFile ImageFile;
};
