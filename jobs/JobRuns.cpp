// Each run of a job starts with parts of its own: the software upload
// (port, preparation, boot-block upload), the conversion, the factory job
// (port, bootstrap loader, boot-block upload of the flash code).

#include "jobs/ports/PortFailure.h"
#include "jobs/JobControls.h"

#include "jobs/HostName.h"
#include "jobs/JobKinds.h"

#include "firmware/FileHandle.h"
#include "jobs/factory/FactoryLimits.h"
#include "jobs/upload/UploadLimits.h"
#include "serial/PortMap.h"

#include <algorithm>

void JobControls::startRun(TextScreen screen)
{
    // Nothing of an earlier run belongs to this one: its records, checksums,
    // counters and files go with its parts.
    run.emplace();
    context.screen = screen;
}

void JobControls::discardUnfinished()
{
    if (!run)
        return;
    if (run->preparation)
        run->preparation->discardUnfinished();
    if (run->factory)
        run->factory->discardUnfinished();
}

BootBlockUpload::Pacing JobControls::pacing() const
{
    return settings.fastTransfer ? BootBlockUpload::Pacing::Fast : BootBlockUpload::Pacing::Tick;
}

void JobControls::startUpload(const std::string& port, const std::string& rateText)
{
    bool digits =
        !rateText.empty() && rateText.size() <= 5 && rateText.find_first_not_of("0123456789") == std::string::npos;
    unsigned long rate = digits ? std::stoul(rateText) : 0;
    if (!digits || rate > 65535) {
        const std::string message = "'" + rateText + "' is not a valid baud rate";
        context.failJob(JobEnd::PortError, message);
        return;
    }
    if (!startJobChecks(port))
        return;
    startRun(TextScreen::Upload);
    settings.baud = static_cast<uint16_t>(rate);
    jobLog.begin();
    context.showUploadText(TextRole::Status, "Opening Com Port...");
    context.showUploadText(TextRole::Detail, "");
    context.tellScene({JobScene::Kind::UploadOpening});
    context.helpContext = 3;
    settings.fileDialogFilter = "Tarnell Upload (.tuf)|*.tuf|Binary (.bin)|*.bin|";
    settings.fileDialogFilter += "Intel HEX (.h86)|*.h86|Intel HEX (.mcs)|*.mcs|";
    const JobKindRow& kind = jobKindRow(JobKind::Upload);
    ports.start(settings.baud, {kind.portOpened, kind.portFailed}, port, rateText);
}

void JobControls::chooseFile()
{
    context.tellScene({JobScene::Kind::FileChosen});
    std::optional<ChosenFile> chosen = ui.chooseFile(settings.fileDialogFilter);
    if (!chosen)
        return;
    uploadFile(chosen->name, chosen->folder);
}

void JobControls::uploadFile(const std::string& name, const std::string& folder)
{
    context.tellScene({JobScene::Kind::FileChosen});
    prepareFile(name, folder, true);
}

void JobControls::StartConversion(const std::string& fileName)
{
    startRun(TextScreen::Upload);
    // The estimate is for the rate an upload would use.
    settings.baud = upload::DefaultBaud;
    context.setRate(settings.baud);
    prepareFile(fileName, "", false);
}

void JobControls::prepareFile(const std::string& name, const std::string& folder, bool checkFirst)
{
    if (!run)
        startRun(TextScreen::Upload);
    // A new file: the upload of the one before goes with its preparation.
    run->upload.reset();
    FirmwarePreparation& preparation =
        run->preparation.emplace(context, name, folder, settings.forceConversion, settings.baud,
                                 [this](std::shared_ptr<const PreparedUpload> prepared) { uploadReady(prepared); });
    if (checkFirst) {
        try {
            // A directory, FIFO or device is named as such before any work.
            firmware::CheckInputFile(preparation.inFolder(name));
        } catch (const std::exception& e) {
            preparation.fail(e.what());
            return;
        }
    }
    preparation.start();
    if (settings.prepareAtOnce)
        runPreparationNow();
}

void JobControls::PrepareInputFile()
{
    if (run && run->preparation) {
        // Copies: the preparation they come from is replaced.
        const std::string name = run->preparation->inputFileName;
        const std::string folder = run->preparation->inputFolder;
        prepareFile(name, folder, false);
    }
}

void JobControls::runPreparationNow()
{
    // Up to the upload-ready step, which hands over to the user.
    const auto& steps = FirmwarePreparation::steps();
    for (;;) {
        const int16_t step = sequencer.current();
        const bool preparing =
            std::any_of(steps.begin(), steps.end(), [step](const auto& s) { return s.number == step; });
        if (!preparing && step != 42)
            return;
        guardedStep([this, step] { runStep(step); });
        // A step that waits stays where it is; the tick takes it from there.
        if (step == 42 || sequencer.current() == step)
            return;
    }
}

void JobControls::uploadReady(std::shared_ptr<const PreparedUpload> prepared)
{
    run->upload.emplace(context, std::move(prepared), BootBlockUpload::UploadEnd{}, pacing());
    run->startOffered = true;
    sequencer.go(42);
}

void JobControls::repeatUpload()
{
    // The record file is read again, as it is now.
    Run& current = run ? *run : run.emplace();
    current.upload.reset();
    if (!current.preparation)
        current.preparation.emplace(context, "", "", settings.forceConversion, settings.baud,
                                    [this](std::shared_ptr<const PreparedUpload> prepared) { uploadReady(prepared); });
    current.preparation->openRecordFile();
}

void JobControls::beginUpload()
{
    if (run)
        run->startOffered = false;
    BootBlockUpload::showStarting(context, settings.skipCurrent);
    std::shared_ptr<const PreparedUpload> prepared =
        run && run->upload ? run->upload->preparedUpload() : std::shared_ptr<const PreparedUpload>();
    if (!prepared) {
        // Nothing prepared: the step finds no upload and says so.
        sequencer.go(44);
        return;
    }
    // Each upload of the file counts afresh.
    run->upload.emplace(context, std::move(prepared), BootBlockUpload::UploadEnd{}, pacing());
    run->upload->start(settings.waitForUnit, settings.skipCurrent);
}

void JobControls::startFactory(const std::string& port, const std::string& baudText)
{
    if (!startJobChecks(port))
        return;
    startRun(TextScreen::Factory);
    run->factory.emplace(context, ports, settings.programDir, settings.conversionImage, settings.waitForUnit,
                         [this](std::shared_ptr<const PreparedUpload> prepared) { uploadFlashCode(prepared); });
    jobLog.begin();
    settings.baud = factory::LoaderBaud;
    context.restartHistory("Opening Com Port " + port + "...");
    context.tellScene({JobScene::Kind::FactoryOpening});
    context.helpContext = 9;
    context.showFactoryText(TextRole::Prompt, "");
    context.showFactoryText(TextRole::Advice, "");
    const JobKindRow& kind = jobKindRow(JobKind::Factory);
    ports.start(settings.baud, {kind.portOpened, kind.portFailed}, port, baudText);
}

void JobControls::proceed()
{
    // Proceed always belongs to a factory job; without one it starts one.
    if (!run || !run->factory) {
        startRun(TextScreen::Factory);
        run->factory.emplace(context, ports, settings.programDir, settings.conversionImage, settings.waitForUnit,
                             [this](std::shared_ptr<const PreparedUpload> prepared) { uploadFlashCode(prepared); });
    }
    run->factory->proceed();
}

void JobControls::uploadFlashCode(std::shared_ptr<const PreparedUpload> prepared)
{
    // The factory job ends once the flash code is written; it has no
    // checksum query and no Repeat Upload.
    run->upload.emplace(context, std::move(prepared), BootBlockUpload::UploadEnd{599, false}, pacing());
    run->upload->start(settings.waitForUnit);
}

void JobControls::InterruptJob()
{
    if (CaptureEnabled())
        CaptureLine("interrupted", "[err]");
    CloseCapture();
    // Only what this job made and has not finished goes.
    discardUnfinished();
    if (run && run->upload)
        run->upload->dropRecords();
    sequencer.stop();
    Serial1.setActive(false);
    context.endJob(JobEnd::Interrupted, "Interrupted");
}

void JobControls::portLost()
{
    const std::string message = portLostText(Serial1);
    if (CaptureEnabled())
        CaptureLine(message, "[err]");
    CloseCapture();
    Serial1.setActive(false);
    // The job ends and the error is told before the screen shows it too:
    // the command line, which has ended by then, tells it once.
    context.endJob(JobEnd::PortLost, message, true);
    context.showError(message);
    if (context.screen == TextScreen::Upload) {
        context.showUploadText(TextRole::Progress, message);
        context.showUploadText(TextRole::Advice, "");
    } else {
        context.addHistory(message);
        context.setTextShown(TextScreen::Factory, TextRole::Advice, false);
    }
    // Going back opens the port afresh; repeating would only meet the
    // closed port again.
    JobScene lost{JobScene::Kind::PortLost};
    lost.onUploadScreen = context.screen == TextScreen::Upload;
    context.tellScene(lost);
}

void JobControls::setRecordTags(UnitRecordTags tags)
{
    if (tags.station.empty())
        tags.station = hostName();
    settings.tags = std::move(tags);
}

void JobControls::describeLoggedJob(JobLogEntry& entry) const
{
    entry.tags = settings.tags;
    const bool factoryJob = run && run->factory;
    entry.kind = jobKindRow(factoryJob ? JobKind::Factory : JobKind::Upload).logKind;
    entry.port = ports.port();
    entry.device = Serial1.deviceName();
    entry.usbSerial = serial::PortMap::details(entry.device).serialNumber;
    const UploadView figures = upload();
    entry.records = figures.BlockTotal;
    entry.unitChecksum = figures.UnitChecksum;
    if (run && run->upload)
        entry.unitVersion = run->upload->unitVersion;
    entry.resends = resends();
    if (factoryJob) {
        entry.file = run->factory->conversionImage() ? "MemoConvFlash" : "MemoFlshCode";
        entry.fileChecksum = run->factory->fileChecksum();
        return;
    }
    // The work files are gone by now; an upload logs the file as it was
    // read for the upload.
    if (givenFile) {
        entry.file = givenFile->name;
        entry.fileSha256 = givenFile->sha256;
        entry.warnings = givenFile->warnings;
        entry.forced = givenFile->forced;
    } else if (run && run->preparation) {
        entry.file = run->preparation->inputFileName;
        entry.fileSha256 = run->preparation->inputSha256;
        entry.warnings = run->preparation->conversionWarnings;
        entry.forced = run->preparation->conversionForced;
    }
    if (run && run->upload && run->upload->preparedUpload())
        entry.fileChecksum = run->upload->preparedUpload()->checksum();
}
