// The factory job up to Loader 2: its steps, the jumpers and power, the
// C161's bootstrap loader woken with a zero byte and identified, and the two
// loaders.

#include "jobs/factory/BootstrapLoaderJob.h"

#include "common/HexDigits.h"
#include "jobs/factory/FactoryLimits.h"
#include "jobs/factory/ReplyBytes.h"
#include "jobs/factory/TargetImages.h"
#include "serial/TSerial.h"

#include <algorithm>
#include <stdexcept>

BootstrapLoaderJob::BootstrapLoaderJob(JobContext& job, PortOpening& ports, std::string programDir,
                                       bool conversionImage, bool waitForUnit, FlashCodeUpload uploadFlashCode)
    : job(job), ports(ports), programDir(std::move(programDir)), useConversionImage(conversionImage),
      waitForUnit(waitForUnit), uploadFlashCode(std::move(uploadFlashCode))
{
}

const std::vector<StepOf<BootstrapLoaderJob>>& BootstrapLoaderJob::steps()
{
    using F = BootstrapLoaderJob;
    // clang-format off
    static const std::vector<StepOf<F>> table = {
        {541, "jumpers and power", &F::showJumpers, false},
        {544, "handshake: zero byte", &F::wakeChip, true},
        {545, "wait for chip identification", &F::wakeChip, true},
        {546, "send Loader 1", &F::sendLoader1, true},
        {548, "wait for Loader 1", &F::awaitLoader1, true},
        {550, "send Loader 2", &F::sendLoader2, true},
        {552, "wait for Loader 2", &F::awaitLoader2, true},
        {568, "bootstrap records", &F::sendBootstrapRecords, true},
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

bool BootstrapLoaderJob::sendBootstrapHex(const std::string& hexText)
{
    std::vector<uint8_t> bytes;
    const std::string error = job.link.collectHexBytes(hexText, bytes);
    if (!error.empty()) {
        job.failJob(JobEnd::ProgramError, error);
        return false;
    }
    job.link.sendBytes(bytes);
    return true;
}

void BootstrapLoaderJob::showJumpers()
{
    ports.saveGivenPort();
    job.showFactoryText(TextRole::Prompt, "With power off, put a jumper on the Bootstrap Enable header (JP2)"
                                          " and a jumper on the Bootblock Unprotect header (JP3)");
    job.showFactoryText(TextRole::Advice, "Turn the Unit power on, then click on <Proceed>");
    job.setTextShown(TextScreen::Factory, TextRole::Advice, true);
    job.serial.setBaudrate(factory::LoaderBaud);
    job.showFactoryText(TextRole::Estimate, "Factory Upload will take about 19 seconds");
    job.tellScene({JobScene::Kind::FactoryWaiting, 0, false, useConversionImage});
    job.addHistory(std::string("Port is") + " open on Com " + ports.portText() + " at " +
                   std::to_string(job.serial.Baudrate()) + " baud");
    job.promptUser(JobPrompt::Proceed);
}

void BootstrapLoaderJob::proceed()
{
    startTime = job.clock.timeOfDay();
    job.log.begin();
    job.log.restartClock();
    job.showFactoryText(TextRole::Prompt, "");
    job.showFactoryText(TextRole::Advice, "DO NOT INTERRUPT UPLOAD");
    job.tellScene({JobScene::Kind::FactoryStarting});
    chip.emplace(job, waitForUnit);
    job.addHistory("Establishing comms with the C161 chip...");
    job.sequencer.go(544);
}

void BootstrapLoaderJob::wakeChip()
{
    if (!chip)
        throw std::logic_error("the chip is woken before Proceed");
    switch (chip->tick()) {
    case ChipHandshake::Outcome::Going: job.sequencer.go(chip->step()); return;
    case ChipHandshake::Outcome::Identified:
        job.addHistory("Got correct response from C161 chip");
        job.sequencer.go(546);
        return;
    case ChipHandshake::Outcome::WrongChip:
        job.addHistory(chip->message());
        job.endJob(JobEnd::UnitFailure, chip->message());
        return;
    case ChipHandshake::Outcome::TimedOut:
        job.addHistory(chip->message());
        job.setTextShown(TextScreen::Factory, TextRole::Advice, false);
        job.endJob(JobEnd::TimedOut, chip->message());
        return;
    }
}

void BootstrapLoaderJob::sendLoader1()
{
    if (!job.recordUnitStart())
        return;
    job.addHistory("Sending Loader 1...");
    txHexText = bootstrap::Loader1Texts()[0] + bootstrap::Loader1Texts()[1];
    if (!sendBootstrapHex(txHexText))
        return;
    ticks = 0;
    job.sequencer.go(548);
}

void BootstrapLoaderJob::awaitLoader1()
{
    std::string reply = job.link.received();
    if (reply.empty()) {
        if (++ticks > factory::Loader1TickLimit) {
            job.addHistory("Timed out waiting for response to Loader 1");
            job.endJob(JobEnd::TimedOut, "Timed out waiting for response to Loader 1");
        }
    } else if (holdsByte(reply, 0x22)) {
        job.addHistory("Loader 1 complete");
        job.sequencer.go(550);
    } else {
        job.addHistory("Problem - bad checksum response to Loader1");
        job.endJob(JobEnd::UnitFailure, "Problem - bad checksum response to Loader1");
    }
}

void BootstrapLoaderJob::sendLoader2()
{
    job.addHistory("Sending Loader 2...");
    const auto& texts = bootstrap::Loader2Texts();
    // Captured piece by piece, sent as one message.
    std::vector<uint8_t> loader;
    std::string error;
    for (std::size_t piece = 0; piece < texts.size() && error.empty(); piece += 2) {
        txHexText = texts[piece] + texts[piece + 1];
        error = job.link.collectHexBytes(txHexText, loader);
    }
    if (!error.empty()) {
        // Nothing of a broken loader goes to the chip.
        job.failJob(JobEnd::ProgramError, error);
        return;
    }
    job.link.sendBytes(loader);
    ticks = 0;
    job.sequencer.go(552);
}

void BootstrapLoaderJob::awaitLoader2()
{
    std::string reply = job.link.received();
    if (reply.empty()) {
        if (++ticks > factory::Loader2TickLimit) {
            job.addHistory("Timed out waiting for response to Loader 2");
            job.endJob(JobEnd::TimedOut, "Timed out waiting for response to Loader 2");
        }
    } else if (holdsByte(reply, 0x55)) {
        job.addHistory("Loader 2 complete");
        job.addHistory("Sending Bootstrap...");
        job.addHistory("Sending Lines...");
        bootLineNo = 0;
        memoLineIndex = -1;
        endRecordSeen = false;
        expectedReply = prepareBootRecord();
        if (!sendBootstrapHex(txHexText))
            return;
        ticks = 0;
        badChecksumCount = 0;
        job.sequencer.go(568);
    } else {
        job.addHistory("Problem - bad checksum response to Loader 2");
        job.endJob(JobEnd::UnitFailure, "Problem - bad checksum response to Loader 2");
    }
}
