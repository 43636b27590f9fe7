#pragma once
// The factory job through the C161's own bootstrap loader: the chip woken
// with a zero byte and identified, the two loaders, the bootstrap image
// record by record, then the built-in flash code, which the boot-block
// upload takes over. Made afresh for each factory job.

#include "firmware/ImageFile.h"
#include "jobs/JobContext.h"
#include "jobs/factory/ChipHandshake.h"
#include "jobs/factory/FactoryLimits.h"
#include "jobs/ports/PortOpening.h"
#include "jobs/prepare/PreparedUpload.h"
#include "jobs/sequencer/StepsOf.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BootstrapLoaderJob {
public:
    // Takes the flash code's records to the unit; the job ends at step 599
    // once they are written.
    using FlashCodeUpload = std::function<void(std::shared_ptr<const PreparedUpload>)>;
    // programDir holds the work files; conversionImage: the conversion
    // image in place of the flash code; waitForUnit: the zero byte goes out
    // until the chip answers, however long that takes.
    BootstrapLoaderJob(JobContext& job, PortOpening& ports, std::string programDir, bool conversionImage,
                       bool waitForUnit, FlashCodeUpload uploadFlashCode);

    static const std::vector<StepOf<BootstrapLoaderJob>>& steps();

    // Proceed: the jumpers are on and the power is up.
    void proceed();
    // The next line of the bootstrap image as a loader command in
    // txHexText; returns the checksum the chip answers it with.
    uint8_t prepareBootRecord();
    // The bootstrap's hex texts are built in: one that is not hexadecimal is
    // a fault of this program, and the job ends with it (false) before
    // anything of it is sent.
    [[nodiscard]] bool sendBootstrapHex(const std::string& hexText);
    // What the job made and has not finished goes.
    void discardUnfinished() { image.discard(); }

    bool conversionImage() const { return useConversionImage; }
    const std::string& fileChecksum() const { return fileChecksumText; }

    std::string txHexText;
    int16_t bootLineNo = 0;
    int16_t memoLineIndex = 0;
    bool endRecordSeen = false;
    uint8_t expectedReply = 0;
    int16_t badChecksumCount = 0;
    // Bootstrap records sent again after a wrong checksum reply.
    int resends = 0;

private:
    void drainLine();
    void factoryFileFailed(const std::string& message);

    void showJumpers();
    void wakeChip();
    void sendLoader1();
    void awaitLoader1();
    void sendLoader2();
    void awaitLoader2();
    void sendBootstrapRecords();
    void bootstrapDone();
    void drainAfterBaudChange();
    void createFlashImage();
    void drainBeforeFlashCode();
    void convertFlashCode();
    void writeFlashRecords();
    void finish();

    JobContext& job;
    PortOpening& ports;
    std::string programDir;
    bool useConversionImage;
    bool waitForUnit;
    FlashCodeUpload uploadFlashCode;
    double startTime = 0;
    std::string recordFileName;
    std::string imageFileName;
    std::string fileChecksumText;
    firmware::ImageFile image;
    std::optional<ChipHandshake> chip;
    // Ticks of the wait for the loaders' and each record's answer.
    int16_t ticks = 0;
};
