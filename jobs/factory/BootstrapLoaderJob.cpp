#include "jobs/factory/BootstrapLoaderJob.h"

#include "common/HexDigits.h"
#include "firmware/FileError.h"
#include "firmware/IntelHexReader.h"
#include "firmware/UploadRecordFile.h"
#include "jobs/factory/FactoryLimits.h"
#include "jobs/factory/ReplyBytes.h"
#include "jobs/factory/TargetImages.h"
#include "serial/TSerial.h"

#include <filesystem>

namespace {

// The byte at the end of a record line; 0 when it is not two hex digits.
int checksumOf(const std::string& line)
{
    int value = line.size() >= 2 ? common::hexByteValue(line.data() + line.size() - 2) : -1;
    return value < 0 ? 0 : value;
}

} // namespace

BootstrapLoaderJob::BootstrapLoaderJob(JobContext& job, PortOpening& ports, std::string programDir,
                                       bool conversionImage, bool waitForUnit, FlashCodeUpload uploadFlashCode)
    : job(job), ports(ports), programDir(std::move(programDir)), useConversionImage(conversionImage),
      waitForUnit(waitForUnit), uploadFlashCode(std::move(uploadFlashCode))
{
}

const std::vector<PartStep<BootstrapLoaderJob>>& BootstrapLoaderJob::steps()
{
    using F = BootstrapLoaderJob;
    // clang-format off
    static const std::vector<PartStep<F>> table = {
        {541, "jumpers and power", &F::showJumpers, false},
        {544, "handshake: zero byte", &F::sendZeroByte, true},
        {545, "wait for chip identification", &F::awaitIdentification, true},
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
    job.view.BtnCaptureFile.show();
    ports.saveSettings();
    job.view.BtnGoOn.show();
    job.showFactoryText(TextRole::Prompt, "With power off, put a jumper on the Bootstrap Enable header (JP2)"
                                          " and a jumper on the Bootblock Unprotect header (JP3)");
    job.view.Label1.setFontSize(11);
    job.view.Label1.setColour(Colour::Red);
    job.view.LblConvJP3.setVisible(useConversionImage);
    job.view.LblConvJP3.setColour(Colour::Red);
    job.view.LblConvJP3.setFontSize(11);
    job.showFactoryText(TextRole::Advice, "Turn the Unit power on, then click on <Proceed>");
    job.view.Label16.setColour(Colour::Blue);
    job.view.Label16.setFontSize(11);
    job.setTextShown(TextScreen::Factory, TextRole::Advice, true);
    job.serial.setBaudrate(factory::LoaderBaud);
    job.showFactoryText(TextRole::Estimate, "Factory Upload will take about 19 seconds");
    job.view.Label19.setColour(Colour::Blue);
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
    job.view.LblConvJP3.hide();
    job.showFactoryText(TextRole::Advice, "DO NOT INTERRUPT UPLOAD");
    job.view.Label16.setFontSize(12);
    job.view.Label16.setColour(Colour::Red);
    job.view.BtnGoOn.hide();
    job.link.tries = 0;
    job.addHistory("Establishing comms with the C161 chip...");
    job.sequencer.go(544);
}

void BootstrapLoaderJob::sendZeroByte()
{
    job.serial.WriteByte(0x00);
    job.captureLine("char 0", "[out]");
    ++job.link.tries;
    job.sequencer.go(545);
}

void BootstrapLoaderJob::awaitIdentification()
{
    std::string reply = job.link.received;
    if (reply.empty()) {
        ++job.link.tries;
        if (waitForUnit && job.link.tries >= factory::ZeroByteResendTicks) {
            // The count only keeps the pace of the zero bytes.
            job.link.tries = 0;
            job.sequencer.go(544);
        } else if (job.link.tries > factory::ZeroByteTickLimit) {
            job.addHistory("Timed out waiting for response to initial character");
            job.setTextShown(TextScreen::Factory, TextRole::Advice, false);
            job.endJob(JobEnd::TimedOut, "Timed out waiting for response to initial character");
        } else if (job.link.tries % factory::ZeroByteResendTicks == 0) {
            job.sequencer.go(544);
        }
    } else if (holdsByte(reply, 0xB5) || holdsByte(reply, 0xD5)) {
        job.addHistory("Got correct response from C161 chip");
        job.sequencer.go(546);
    } else {
        // The reply is bytes, not text: shown in hex.
        std::string shown;
        for (unsigned char byte : reply)
            shown += std::string(shown.empty() ? "" : " ") + "0x" + common::UpperHexDigits[byte >> 4] +
                     common::UpperHexDigits[byte & 0x0F];
        job.addHistory("Got C161 response: " + shown);
        job.endJob(JobEnd::UnitFailure, "Got C161 response: " + shown);
    }
}

void BootstrapLoaderJob::sendLoader1()
{
    job.addHistory("Sending Loader 1...");
    txHexText = bootstrap::Loader1Texts()[0] + bootstrap::Loader1Texts()[1];
    if (!sendBootstrapHex(txHexText))
        return;
    job.link.tries = 0;
    job.sequencer.go(548);
}

void BootstrapLoaderJob::awaitLoader1()
{
    std::string reply = job.link.received;
    if (reply.empty()) {
        if (++job.link.tries > factory::Loader1TickLimit) {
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
    job.link.tries = 0;
    job.sequencer.go(552);
}

void BootstrapLoaderJob::awaitLoader2()
{
    std::string reply = job.link.received;
    if (reply.empty()) {
        if (++job.link.tries > factory::Loader2TickLimit) {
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
        job.link.tries = 0;
        badChecksumCount = 0;
        job.sequencer.go(568);
    } else {
        job.addHistory("Problem - bad checksum response to Loader 2");
        job.endJob(JobEnd::UnitFailure, "Problem - bad checksum response to Loader 2");
    }
}

uint8_t BootstrapLoaderJob::prepareBootRecord()
{
    ++bootLineNo;
    ++memoLineIndex;
    const std::string text = "Sending line " + std::to_string(bootLineNo) + "...";
    job.reportProgress(JobProgress::Phase::BootstrapLines, bootLineNo, 0, text);
    job.replaceHistoryLine(text);
    const auto& memo = bootstrap::MemoBoot();
    if (memoLineIndex < 0 || static_cast<std::size_t>(memoLineIndex) >= memo.size()) {
        // An image without an end record stops here instead of running off.
        endRecordSeen = true;
        return 0;
    }
    const std::string& line = memo[static_cast<std::size_t>(memoLineIndex)];
    job.captureLine(line, "[mem]");
    int checksum = checksumOf(line);
    using namespace firmware::hexline;
    char type = line.size() > TypeDigitAt ? line[TypeDigitAt] : ' ';
    switch (type) {
    case '0':
        // Byte count, address and data, without the type and the checksum.
        txHexText =
            "00" + line.substr(ByteCountAt, TypeDigitAt - 1 - ByteCountAt) +
            (line.size() > DataAt + ChecksumDigits ? line.substr(DataAt, line.size() - DataAt - ChecksumDigits) : "");
        return static_cast<uint8_t>(checksum);
    case '1':
        txHexText = "01";
        endRecordSeen = true;
        return static_cast<uint8_t>(checksum);
    case '4':
        // The low byte of the extended linear address.
        txHexText = "04" + (line.size() >= DataAt + 4 ? line.substr(DataAt + 2, 2) : std::string());
        return static_cast<uint8_t>((checksum + 2) % 256);
    default: return static_cast<uint8_t>(checksum);
    }
}

void BootstrapLoaderJob::sendBootstrapRecords()
{
    if (endRecordSeen) {
        job.sequencer.go(571);
        return;
    }
    std::string reply = job.link.received;
    if (reply.empty()) {
        if (++job.link.tries > factory::BootLineTickLimit) {
            job.addHistory("Timed out waiting for response to Bootstrap line");
            job.endJob(JobEnd::TimedOut, "Timed out waiting for response to Bootstrap line");
        }
    } else if (holdsByte(reply, expectedReply)) {
        expectedReply = prepareBootRecord();
        if (!sendBootstrapHex(txHexText))
            return;
        job.link.tries = 0;
        badChecksumCount = 0;
    } else if (++badChecksumCount >= factory::BadChecksumLimit) {
        job.addHistory("Problem - got bad checksum 5 times, bad cable?");
        job.endJob(JobEnd::UnitFailure, "Problem - got bad checksum 5 times, bad cable?");
    } else if (!sendBootstrapHex(txHexText)) {
        return;
    }
}

void BootstrapLoaderJob::bootstrapDone()
{
    job.serial.setBaudrate(factory::ImageBaud);
    job.addHistory("Bootstrap Upload complete");
    job.addHistory("Changing baudrate to 38400...");
    job.sequencer.go(572);
}

void BootstrapLoaderJob::drainAfterBaudChange()
{
    drainLine();
    job.sequencer.go(573);
}

void BootstrapLoaderJob::drainBeforeFlashCode()
{
    drainLine();
    job.sequencer.go(575);
}

void BootstrapLoaderJob::drainLine()
{
    job.serial.FlushRx();
    job.serial.FlushTx();
    std::string discarded;
    job.serial.ReadText(discarded, 255);
    job.link.received.clear();
}

void BootstrapLoaderJob::factoryFileFailed(const std::string& message)
{
    image.discard();
    job.fileFailed(message);
}

void BootstrapLoaderJob::createFlashImage()
{
    recordFileName = programDir + "Reserved.TUF";
    imageFileName = programDir + "Reserved.BIN";
    job.addHistory("Emptying binary file...");
    try {
        image = firmware::CreateImageFile(imageFileName, firmware::FactoryBlockCount);
    } catch (const std::exception& e) {
        factoryFileFailed(e.what());
        return;
    }
    job.sequencer.go(574);
}

void BootstrapLoaderJob::convertFlashCode()
{
    job.addHistory("Binary file emptied");
    job.addHistory("Processing .h86 to .bin format...");
    const auto& lines = useConversionImage ? bootstrap::MemoConvFlash() : bootstrap::MemoFlshCode();
    firmware::HexMemo memo{useConversionImage ? "MemoConvFlash" : "MemoFlshCode", lines,
                           [this](const std::string& line) { job.captureLine(line, "[fsh]"); }};
    try {
        // The built-in images are placed by their own address records alone.
        firmware::HexAddressState digits;
        (void)firmware::ReadIntelHex(memo, digits, image);
    } catch (const std::exception& e) {
        factoryFileFailed(e.what());
        return;
    }
    job.addHistory(".bin complete");
    job.sequencer.go(576);
}

void BootstrapLoaderJob::writeFlashRecords()
{
    job.addHistory("Processing .bin to .tuf format...");
    std::shared_ptr<PreparedUpload> prepared;
    try {
        firmware::UploadRecordResult result = firmware::MakeUploadRecordFile(image, recordFileName);
        fileChecksumText = result.FileChecksumText;
        prepared = std::make_shared<PreparedUpload>(PreparedUpload{recordFileName, std::move(result.records)});
    } catch (const std::exception& e) {
        factoryFileFailed(e.what());
        return;
    }
    job.addHistory(".tuf complete");
    job.addHistory("Checksum is " + fileChecksumText);
    uploadFlashCode(std::move(prepared));
}

void BootstrapLoaderJob::finish()
{
    double now = job.clock.timeOfDay();
    std::string seconds = now > startTime ? std::to_string(static_cast<long long>(now - startTime)) : "unavailable";
    job.addHistory("FlashCode Upload complete");
    job.addHistory(" ");
    job.addHistory("Factory Upload completed in " + seconds + " seconds");
    job.showFactoryText(TextRole::Estimate, "");
    job.showFactoryText(TextRole::Prompt, "Turn off power to the Unit and remove the Bootstrap jumpers JP2 and JP3");
    job.view.Label16.setColour(Colour::Blue);
    job.view.Label16.setFontSize(10);
    job.showFactoryText(TextRole::Advice, "Click on <Go Back to Start> to upload main Application Software");
    // The work files go under the names they were made with.
    std::error_code ec;
    std::filesystem::remove(recordFileName, ec);
    std::filesystem::remove(imageFileName, ec);
    job.view.BtnBackToStart.show();
    job.endJob(JobEnd::Done, "Factory Upload completed in " + seconds + " seconds");
}
