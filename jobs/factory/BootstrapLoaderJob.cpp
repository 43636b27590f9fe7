// The factory job up to the bootstrap: its steps, the jumpers and power,
// and where the chip's handshake and the bootstrap take it.

#include "jobs/factory/BootstrapLoaderJob.h"

#include "jobs/factory/FactoryLimits.h"
#include "jobs/factory/TargetImages.h"
#include "serial/TSerial.h"

#include <algorithm>
#include <stdexcept>

// job and ports are held by reference, so both must outlive this object.
BootstrapLoaderJob::BootstrapLoaderJob(JobContext& job, PortOpening& ports, std::string programDir,
                                       bool conversionImage, bool waitForUnit, FlashCodeUpload uploadFlashCode)
    : job(job), ports(ports), programDir(std::move(programDir)), useConversionImage(conversionImage),
      waitForUnit(waitForUnit), uploadFlashCode(std::move(uploadFlashCode))
{
}

// Several steps share one handler because ChipHandshake and BootstrapTransfer keep their own
// position and report the next step through step(). The table is built once and shared by every
// job.
const std::vector<StepOf<BootstrapLoaderJob>>& BootstrapLoaderJob::steps()
{
    using F = BootstrapLoaderJob;
    // clang-format off
    static const std::vector<StepOf<F>> table = {
        {541, "jumpers and power", &F::showJumpers, false},
        {544, "handshake: zero byte", &F::wakeChip, true},
        {545, "wait for chip identification", &F::wakeChip, true},
        {546, "send Loader 1", &F::loadBootstrap, true},
        {548, "wait for Loader 1", &F::loadBootstrap, true},
        {550, "send Loader 2", &F::loadBootstrap, true},
        {552, "wait for Loader 2", &F::loadBootstrap, true},
        {568, "bootstrap records", &F::loadBootstrap, true},
        {571, "bootstrap complete", &F::bootstrapDone, true},
        {572, "drain line after baud change", &F::drainAfterBaudChange, true},
        {573, "create flash code image", &F::createFlashImage, true},
        {574, "drain line before flash code", &F::drainBeforeFlashCode, true},
        {575, "convert flash code", &F::convertFlashCode, true},
        {576, "write flash code records", &F::writeFlashRecords, true},
        {599, "factory upload complete", &F::finish, false},
    };
    // clang-format on
    return table;
}

void BootstrapLoaderJob::showJumpers()
{
    // The port the user gave is saved before the jumper prompt.
    ports.saveGivenPort();
    job.showFactoryText(TextRole::Prompt, "With power off, put a jumper on the Bootstrap Enable header (JP2)"
                                          " and a jumper on the Bootblock Unprotect header (JP3)");
    job.showFactoryText(TextRole::Advice, "Turn the Unit power on, then click on <Proceed>");
    job.setTextShown(TextScreen::Factory, TextRole::Advice, true);
    // The handshake and the loaders run at LoaderBaud. bootstrapDone later raises the rate to
    // ImageBaud.
    job.setRate(factory::LoaderBaud);
    job.showFactoryText(TextRole::Estimate, "Factory Upload will take about 19 seconds");
    job.tellScene({JobScene::Kind::FactoryWaiting, 0, false, useConversionImage});
    job.addHistory(std::string("Port is") + " open on Com " + ports.portText() + " at " +
                   std::to_string(job.serial.Baudrate()) + " baud");
    // Nothing advances until the user answers, and proceed() then starts the timed part.
    job.promptUser(JobPrompt::Proceed);
}

void BootstrapLoaderJob::proceed()
{
    // startTime is what finish measures the elapsed seconds from.
    startTime = job.clock.timeOfDay();
    job.log.begin();
    job.log.restartClock();
    job.showFactoryText(TextRole::Prompt, "");
    job.showFactoryText(TextRole::Advice, "DO NOT INTERRUPT UPLOAD");
    job.tellScene({JobScene::Kind::FactoryStarting});
    // A fresh handshake is made on each Proceed, and wakeChip throws if none exists.
    chip.emplace(job, waitForUnit);
    job.tellPhase(JobPhase::ChipHandshake);
    job.addHistory("Establishing comms with the C161 chip...");
    // Step 544 hands control to wakeChip, which then picks each next step from chip->step().
    job.sequencer.go(544);
}

void BootstrapLoaderJob::wakeChip()
{
    if (!chip)
        throw std::logic_error("the chip is woken before Proceed");
    switch (chip->tick()) {
    // step() alternates between 544 (send the zero byte) and 545 (wait for the answer).
    case ChipHandshake::Outcome::Going: job.sequencer.go(chip->step()); return;
    case ChipHandshake::Outcome::Identified:
        job.addHistory("Got correct response from C161 chip");
        // The transfer exists only after identification, and loadBootstrap throws without it.
        transfer.emplace(job);
        job.tellPhase(JobPhase::Bootstrap);
        // A new transfer always starts at step 546, which sends Loader 1.
        job.sequencer.go(transfer->step());
        return;
    case ChipHandshake::Outcome::WrongChip:
        job.addHistory(chip->message());
        // A chip of another kind is a unit failure, and the history shows its reply in hex.
        job.endJob(JobEnd::UnitFailure, chip->message());
        return;
    case ChipHandshake::Outcome::TimedOut:
        job.addHistory(chip->message());
        // The advice text is hidden only on a time-out, before the job ends.
        job.setTextShown(TextScreen::Factory, TextRole::Advice, false);
        job.endJob(JobEnd::TimedOut, chip->message());
        return;
    }
}

void BootstrapLoaderJob::loadBootstrap()
{
    if (!transfer)
        throw std::logic_error("the bootstrap is loaded before the chip answered");
    switch (transfer->tick()) {
    case BootstrapTransfer::Outcome::Going: job.sequencer.go(transfer->step()); return;
    // The end record has been sent, so the sequencer moves to bootstrapDone.
    case BootstrapTransfer::Outcome::Loaded: job.sequencer.go(571); return;
    case BootstrapTransfer::Outcome::Failed:
        job.addHistory(transfer->message());
        job.endJob(JobEnd::UnitFailure, transfer->message());
        return;
    case BootstrapTransfer::Outcome::TimedOut:
        job.addHistory(transfer->message());
        job.endJob(JobEnd::TimedOut, transfer->message());
        return;
    // The transfer has already ended the job through failJob or the unit's record, so nothing is
    // added here.
    case BootstrapTransfer::Outcome::Ended: return;
    }
}
