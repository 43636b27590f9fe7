// The factory job after Loader 2: the bootstrap image record by record,
// then the built-in flash code made into records and handed to the
// boot-block upload, and the end of the job.

#include "jobs/factory/BootstrapLoaderJob.h"

#include "common/HexDigits.h"
#include "common/PathNames.h"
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
    std::string reply = job.link.received();
    if (reply.empty()) {
        if (++ticks > factory::BootLineTickLimit) {
            job.addHistory("Timed out waiting for response to Bootstrap line");
            job.endJob(JobEnd::TimedOut, "Timed out waiting for response to Bootstrap line");
        }
    } else if (holdsByte(reply, expectedReply)) {
        expectedReply = prepareBootRecord();
        if (!sendBootstrapHex(txHexText))
            return;
        ticks = 0;
        badChecksumCount = 0;
    } else if (++badChecksumCount >= factory::BadChecksumLimit) {
        job.addHistory("Problem - got bad checksum 5 times, bad cable?");
        job.endJob(JobEnd::UnitFailure, "Problem - got bad checksum 5 times, bad cable?");
    } else if (!sendBootstrapHex(txHexText)) {
        return;
    } else {
        ++resends;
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
    job.link.clearReceived();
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
    job.showFactoryText(TextRole::Advice, "Click on <Go Back to Start> to upload main Application Software");
    // The work files go under the names they were made with.
    std::error_code ec;
    std::filesystem::remove(common::fsPath(recordFileName), ec);
    std::filesystem::remove(common::fsPath(imageFileName), ec);
    job.tellScene({JobScene::Kind::FactoryFinished});
    job.endJob(JobEnd::Done, "Factory Upload completed in " + seconds + " seconds");
}
