#pragma once
// The factory job through the C161's own bootstrap loader: the chip woken
// with a zero byte and identified, the two loaders, the bootstrap image
// record by record, then the built-in flash code, which the boot-block
// upload takes over. Made afresh for each factory job.

#include "firmware/ImageFile.h"
#include "jobs/JobContext.h"
#include "jobs/factory/BootstrapTransfer.h"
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
    // What the job made and has not finished goes.
    void discardUnfinished() { image.discard(); }

    bool conversionImage() const { return useConversionImage; }
    const std::string& fileChecksum() const { return fileChecksumText; }

    // The bootstrap under way, once the chip has identified itself.
    const BootstrapTransfer* bootstrap() const { return transfer ? &*transfer : nullptr; }
    // Bootstrap records sent again after a wrong checksum reply.
    int resends() const { return transfer ? transfer->resends : 0; }

private:
    void drainLine();
    void factoryFileFailed(const std::string& message);

    void showJumpers();
    void wakeChip();
    void loadBootstrap();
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
    std::optional<BootstrapTransfer> transfer;
};
