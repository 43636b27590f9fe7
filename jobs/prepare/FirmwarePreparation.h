#pragma once
// A chosen firmware file turned into an upload record file: Intel HEX to
// an image to records, an image to records, or a record file as it is.
// Made afresh for each file; it ends in a prepared upload.

#include "firmware/ImageFile.h"
#include "jobs/JobContext.h"
#include "jobs/prepare/PreparedUpload.h"
#include "jobs/sequencer/StepsOf.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class FirmwarePreparation {
public:
    // ready takes the prepared upload of the file; it is told once the
    // record file is read, and the job goes on from there.
    using Ready = std::function<void(std::shared_ptr<const PreparedUpload>)>;
    // baud: the rate of the upload, set again when a record file is read.
    FirmwarePreparation(JobContext& job, std::string fileName, std::string folder, bool force, uint16_t baud,
                        Ready ready);

    static const std::vector<StepOf<FirmwarePreparation>>& steps();

    // The first step for the file's kind.
    void start();
    // The record file read once, every record checked before the unit is
    // touched; Repeat Upload reads it again.
    void openRecordFile();
    // A failure of the preparation: shown, and the end of the job.
    void fail(const std::string& message);
    // What the preparation made and has not finished goes.
    void discardUnfinished() { image.discard(); }
    // A file name of the preparation as the system opens it.
    std::string inFolder(const std::string& name) const;

    // As chosen; relative names lie in inputFolder.
    std::string inputFileName;
    std::string inputFolder;
    std::string baseName;
    std::string inputExtension;
    std::string imageFileName;
    std::string recordFileName;
    std::string fileChecksumText;
    // Faults that forcing lets through are let through for this file.
    bool forceThisFile = false;
    // What the conversion of this file had to tell, for the screen and the
    // log.
    std::vector<std::string> conversionWarnings;
    bool conversionForced = false;
    // Of the input file as it was when the preparation began.
    std::string inputSha256;

private:
    void refuseExtension();
    void createImage();
    void convertHex();
    void dropOldRecords();
    void writeRecords();
    // Under the conversion result, and to the user interface one by one.
    void showConversionWarnings();

    JobContext& job;
    uint16_t baud;
    Ready ready;
    firmware::ImageFile image;
    std::shared_ptr<PreparedUpload> written;
};
