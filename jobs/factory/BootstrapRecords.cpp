// The factory job after the bootstrap: the built-in flash code made into
// records and handed to the boot-block upload, and the end of the job.

#include "jobs/factory/BootstrapLoaderJob.h"

#include "common/PathNames.h"
#include "firmware/FileError.h"
#include "firmware/IntelHexReader.h"
#include "firmware/UploadRecordFile.h"
#include "jobs/factory/FactoryLimits.h"
#include "jobs/factory/TargetImages.h"
#include "serial/TSerial.h"

#include <filesystem>

void BootstrapLoaderJob::bootstrapDone()
{
    // The rate rises only after the bootstrap is in place. The line is drained next because bytes
    // around the change may be garbled.
    job.setRate(factory::ImageBaud);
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
    // Both buffers are flushed, then up to 255 waiting characters are read and thrown away. The
    // link's received text is also cleared, so no stale byte is taken as a reply.
    job.serial.FlushRx();
    job.serial.FlushTx();
    std::string discarded;
    job.serial.ReadText(discarded, 255);
    job.link.clearReceived();
}

void BootstrapLoaderJob::factoryFileFailed(const std::string& message)
{
    // The partly built image is discarded before the failure is reported.
    image.discard();
    job.fileFailed(message);
}

void BootstrapLoaderJob::createFlashImage()
{
    // The names are appended directly to programDir, so programDir needs its trailing separator.
    recordFileName = programDir + "Reserved.TUF";
    imageFileName = programDir + "Reserved.BIN";
    job.addHistory("Emptying binary file...");
    try {
        // A failure to create the file ends the job through factoryFileFailed, and the sequencer
        // is not advanced.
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
    // The conversion image replaces the flash code when it was chosen, and the memo is named to
    // match.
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
        // The record file is written to recordFileName, and its checksum is kept for
        // fileChecksum().
        firmware::UploadRecordResult result = firmware::MakeUploadRecordFile(image, recordFileName);
        fileChecksumText = result.FileChecksumText;
        prepared = std::make_shared<PreparedUpload>(PreparedUpload{recordFileName, std::move(result.records)});
    } catch (const std::exception& e) {
        factoryFileFailed(e.what());
        return;
    }
    job.addHistory(".tuf complete");
    job.addHistory("Checksum is " + fileChecksumText);
    // The job does not advance itself here. The boot-block upload takes the records and brings the
    // job to step 599.
    uploadFlashCode(std::move(prepared));
}

void BootstrapLoaderJob::finish()
{
    double now = job.clock.timeOfDay();
    // The seconds are truncated, so 19.8 shows as 19. A time not later than startTime shows
    // "unavailable".
    std::string seconds = now > startTime ? std::to_string(static_cast<long long>(now - startTime)) : "unavailable";
    job.addHistory("FlashCode Upload complete");
    job.addHistory(" ");
    job.addHistory("Factory Upload completed in " + seconds + " seconds");
    job.showFactoryText(TextRole::Estimate, "");
    job.showFactoryText(TextRole::Prompt, "Turn off power to the Unit and remove the Bootstrap jumpers JP2 and JP3");
    job.showFactoryText(TextRole::Advice, "Click on <Go Back to Start> to upload main Application Software");
    // The work files go under the names they were made with.
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing, and such failures are ignored.
    std::filesystem::remove(common::fsPath(recordFileName), ec);
    std::filesystem::remove(common::fsPath(imageFileName), ec);
    job.tellScene({JobScene::Kind::FactoryFinished});
    // The job ends as Done only after both work files have been removed and the finished scene
    // shown.
    job.endJob(JobEnd::Done, "Factory Upload completed in " + seconds + " seconds");
}
